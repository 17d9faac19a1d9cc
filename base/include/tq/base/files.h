#pragma once
// File and folder routines by name and mask. Paths use '/'. The read-only attribute of the original
// is the owner's write permission bit. Masks match names without regard to ASCII case; "*.*" matches
// every name. The mask routines take regular files of a size above 0 only.
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq {

// Copies, overwriting the target; 0 or the system error code.
int CopyFileTo(const std::string& source, const std::string& target);
// Whether the path is a folder that could be made the current folder (the current folder is not
// changed).
bool DirExists(const std::string& path);
// The name after the last '/' without everything from its first '.' on.
std::string FileBaseName(std::string_view path);
// The system's temporary folder (TMPDIR honoured) without a trailing '/'.
std::string GetTempDir();
// The path up to and including its last '/'; "" when it has none.
std::string ParentDir(std::string_view path);
// Creates the folder and every missing folder above it; whether the last creation succeeded (so an
// existing folder gives false).
bool ForceDir(const std::string& path);
// The file exists and can be opened for reading with an exclusive lock that nobody else holds.
bool FileIsFree(const std::string& path);
// Sets the modification time (a local date-time) of a file that can be opened for reading and
// writing with nobody else holding it; false when it cannot.
bool SetFileDateTime(const std::string& path, double dateTime);
// The modification time of the file (local time) in the fixed format "dd.mm.yyyy hh:mm:ss", as a
// package entry of a project records it; "" when the file's attributes cannot be read.
std::string FileDateTimeText(const std::string& path);
// True when the owner may not write, or when the attributes cannot be read.
bool IsReadOnly(const std::string& path);
// Sets or clears the owner's write bit, keeping the other permission bits.
void SetReadOnly(const std::string& path, bool on);
// SetReadOnly on the folder and on each entry directly inside it. Never the parent folder; symbolic
// links are passed over, since changing one would change its target wherever that lies.
void SetReadOnlyInDir(const std::string& folder, bool on);

// Whether the name matches the mask ('*', '?', '[...]'; "*.*" matches every name).
bool MaskMatches(std::string_view mask, std::string_view name);
// The mask routines walk the regular files of size above 0 directly in the folder, in name order.
void DeleteFilesByMask(const std::string& folder, std::string_view mask);
std::string FindFileByMask(const std::string& folder, std::string_view mask);  // "" when none
TStrings ListFilesByMask(const std::string& folder, std::string_view mask);
void CopyFilesByMask(const std::string& sourceFolder, const std::string& targetFolder, std::string_view mask);

// The full path of the entry of the folder named name, exactly when there is one, else the first
// (in name order) whose name differs only in ASCII case; "" when none.
std::string FindFileNoCase(const std::string& folder, std::string_view name);
// The same among regular files (symbolic links followed): a folder or a dangling link of that
// name is passed over.
std::string FindRegularFileNoCase(const std::string& folder, std::string_view name);

// The path of relative (parts separated by '/' or '\\') below the folder, each part taken as an
// existing entry spelt as written or else differing only in ASCII case (FindFileNoCase), and as
// written from the first part that exists in neither form. An empty folder stands for the root.
std::string ResolvePathNoCase(std::string_view folder, std::string_view relative);

// folder + '/' + name, without doubling a trailing '/'.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace tq
