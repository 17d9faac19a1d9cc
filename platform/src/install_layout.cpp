/*
 * Finds the folder the program is installed in and turns paths relative to it into real ones. The
 * folder comes from an environment variable or, failing that, from the program's own path; an
 * empty text means none was found. Folder and File both lead to Resolve, which gives a known first
 * folder its fixed spelling and leaves the rest to ResolvePathNoCase.
 */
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
  // When the absolute path can't be formed, the path is used as it was given.
  if (ec) program = fs::path(programPath);
  // The cleaning works on the text alone and follows no links: /opt/tq/x/../bin/prog gives
  // /opt/tq/bin, so /opt/tq is returned.
  const fs::path folder = program.lexically_normal().parent_path();
  if (!AsciiEqualNoCase(folder.filename().string(), "bin")) return "";
  return folder.parent_path().string();
}

std::string ResolveInstallDir(std::string_view programPath) {
  // A variable that is set but empty counts as not set.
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
  // A folder of the installation, however a text spells it, has its one spelling.
  const std::size_t cut = relative.find_first_not_of("/\\");
  if (cut != std::string_view::npos) relative.remove_prefix(cut);
  const std::size_t end = relative.find_first_of("/\\");
  // Without a separator, end is npos and first is the whole text. The separator stays with the
  // remainder, so LIB/a.txt becomes Lib/a.txt.
  const std::string_view first = relative.substr(0, end);
  for (InstallFolder f : {InstallFolder::Bin, InstallFolder::Lib, InstallFolder::Help, InstallFolder::Examples,
                          InstallFolder::D3, InstallFolder::Dll, InstallFolder::Units})
    if (AsciiEqualNoCase(first, FolderName(f)))
      return ResolvePathNoCase(dir_, std::string(FolderName(f)) + std::string(relative.substr(first.size())));
  // Without an installation folder, paths start at the root, as the original's did on its drive.
  return ResolvePathNoCase(dir_, relative);
}

}  // namespace tq
