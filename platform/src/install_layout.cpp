#include <tq/platform/install_layout.h>

#include <cstdlib>
#include <filesystem>

#include <tq/base/files.h>
#include <tq/base/text.h>

namespace tq {

std::string InstallDirOf(std::string_view programPath) {
  if (programPath.empty()) return "";
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path program = fs::absolute(fs::path(programPath), ec);
  if (ec) program = fs::path(programPath);
  const fs::path folder = program.lexically_normal().parent_path();
  if (!AsciiEqualNoCase(folder.filename().string(), "bin")) return "";
  return folder.parent_path().string();
}

std::string ResolveInstallDir(std::string_view programPath) {
  if (const char* dir = std::getenv("TQW_INSTALL_DIR"); dir != nullptr && *dir != '\0') {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
  }
  return InstallDirOf(programPath);
}

std::string_view InstallLayout::FolderName(InstallFolder folder) {
  switch (folder) {
    case InstallFolder::Bin: return "bin";
    case InstallFolder::Lib: return "Lib";
    case InstallFolder::Help: return "Help";
    case InstallFolder::Examples: return "Examples";
    case InstallFolder::D3: return "D3";
    case InstallFolder::Dll: return "Dll";
    case InstallFolder::Units: return "Units";
  }
  return "";
}

std::string InstallLayout::Folder(InstallFolder folder) const { return Resolve(FolderName(folder)); }

std::string InstallLayout::File(InstallFolder folder, std::string_view name) const {
  return Resolve(std::string(FolderName(folder)) + "/" + std::string(name));
}

std::string InstallLayout::Resolve(std::string_view relative) const {
  std::string path = dir_;
  bool found = true;  // every part so far exists as written or in another case
  bool first = true;
  while (!relative.empty()) {
    const std::size_t cut = relative.find_first_of("/\\");
    std::string_view part = relative.substr(0, cut);
    relative = cut == std::string_view::npos ? std::string_view() : relative.substr(cut + 1);
    if (part.empty()) continue;
    // A folder of the installation, however a text spells it, has its one spelling.
    if (first)
      for (InstallFolder f : {InstallFolder::Bin, InstallFolder::Lib, InstallFolder::Help, InstallFolder::Examples,
                              InstallFolder::D3, InstallFolder::Dll, InstallFolder::Units})
        if (AsciiEqualNoCase(part, FolderName(f))) part = FolderName(f);
    first = false;
    // Without an installation folder, paths start at the root, as the original's did on its drive.
    const std::string exact = JoinPath(path.empty() ? "/" : path, part);
    std::error_code ec;
    if (found && !std::filesystem::exists(exact, ec)) {
      const std::string other = FindFileNoCase(path.empty() ? "/" : path, part);
      if (!other.empty()) {
        path = other;
        continue;
      }
      found = false;
    }
    path = exact;
  }
  return path;
}

}  // namespace tq
