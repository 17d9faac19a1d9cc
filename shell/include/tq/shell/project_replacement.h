#pragma once
// A project base replaced by a new one (a recompiled or converted base): the project file becomes
// its ".bak" (the project path with that extension, an older one replaced) and the new base takes
// the project's name. Each move is checked; when the new base cannot take the project's name, the
// ".bak" goes back, so that the project is never left without its file.
#include <string>

namespace tq {

// The project path with its extension replaced by ".bak".
std::string ProjectBackupPath(const std::string& projectFile);

// True when the new base stands at the project path and the old file at its ".bak"; false when the
// new base is missing or a move failed, the project file then in its place.
bool ReplaceProjectFile(const std::string& projectFile, const std::string& newBase);

}  // namespace tq
