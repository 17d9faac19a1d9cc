#pragma once
// The project manager's conversion of a project base of an earlier version, without its windows:
// the installation's empty base of the current version is copied beside the project ("<name>_xxx.tqb"),
// the base copier fills it from the project base, and a base of version 3 is then converted into
// the current model. Only when all of that succeeded are the files renamed: the project base keeps
// the extension ".old" (".tqb.3.2" for a base of version 3, whose ini files are kept with ".3.2"
// appended), and the copy takes its place. A conversion that fails at any point leaves the project
// base and every file beside it as they were (the copy is deleted, a rename made is undone) and says
// why through the prompter.
#include <string>

namespace tq {

class UserNotice;

struct OldBaseConversion {
  // The installation folder: "Bin/dbcopy.exe" and "Lib/tqp4.tqb" below it (letter case ignored).
  std::string installFolder;
  // The search folders of the project base (for the library bases its classes name).
  std::string searchFolders;
};

// The copy the conversion makes: the project folder, the file name without extension and "_xxx.tqb".
std::string ConversionCopyPath(const std::string& projectPath);

// Converts the project base; true when the converted base stands at the project path. The result
// (success or failure) is shown through the prompter when one is given.
bool ConvertOldBase(const std::string& projectPath, const OldBaseConversion& settings, UserNotice* prompter);

// In every "name=value" line of the text, each identifier of the value equal to name becomes
// replacement; other lines, and identifiers only containing name, are left alone.
std::string ReplaceIdentifierInValues(const std::string& text, const std::string& name, const std::string& replacement);

}  // namespace tq
