#pragma once
// The installation folder and the folders and files in it. Every path into the installation goes
// through here: each folder has one spelling (the texts of the original spell some of them in
// several cases, which its case-blind file system did not mind); when that spelling does not exist
// but a name differing from it only in ASCII case does, that one is used.
#include <string>
#include <string_view>

namespace tq {

// The installation folder of the program at that path: the parent of the program's folder when that
// folder is named "bin" in any case, else "" (a folder merely starting with "bin", or holding one
// further up, is no installation).
std::string InstallDirOf(std::string_view programPath);
// The same, unless the environment variable TQW_INSTALL_DIR names a folder (for development runs).
std::string ResolveInstallDir(std::string_view programPath);

enum class InstallFolder { Bin, Lib, Help, Examples, D3, Dll, Units };

class InstallLayout {
 public:
  explicit InstallLayout(std::string installDir) : dir_(std::move(installDir)) {}

  const std::string& InstallDir() const { return dir_; }
  // The folder's name in the installation: "bin", "Lib", "Help", "Examples", "D3", "Dll", "Units".
  static std::string_view FolderName(InstallFolder folder);
  std::string Folder(InstallFolder folder) const;
  std::string File(InstallFolder folder, std::string_view name) const;
  // A path below the installation folder, parts separated by '/' or '\', each found as above; a
  // first part naming a folder of the installation in any case is spelt as that folder.
  std::string Resolve(std::string_view relative) const;
  // The demo project opened on the first start.
  std::string ExampleProject() const { return Resolve("Examples/BallExp/Ball_S.tqb"); }

 private:
  std::string dir_;
};

}  // namespace tq
