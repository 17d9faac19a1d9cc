/*
 * Works out the installation folder from the override or the program's own path, then resolves
 * places inside it. An empty folder stands for an unknown installation throughout.
 */
#include <tq/outside/install_layout.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <tq/base/files.h>
#include <tq/base/text.h>

namespace tq::outside {

namespace {

std::string_view RelativePath(InstallPlace place) {
  switch (place) {
    case InstallPlace::LibFolder: return "Lib";
    case InstallPlace::TemplateBase: return "Lib/new.tqb";
    case InstallPlace::SystemLibrary: return "Lib/DuvUvo.tqb";
  }
  return {};
}

// The size test keeps a lone "/" as the root folder.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

InstallLayout::InstallLayout(std::string dir) : dir_(WithoutTrailingSlash(std::move(dir))) {}

InstallLayout InstallLayout::ForProgram(std::string_view programPath, const char* overrideDir) {
  // A set but empty variable counts as none, and an override wins over the folder's name.
  if (overrideDir != nullptr && *overrideDir != '\0') return InstallLayout(overrideDir);
  const std::filesystem::path program(programPath);
  const std::filesystem::path folder = program.parent_path();
  const std::string name = AsciiUpper(folder.filename().string());
  // "/opt/tq/bin/tqlc.exe" has the folder name "BIN" here and gives "/opt/tq"; "tqlc.exe" has no
  // folder and stays unknown.
  if (name == "BIN" || name == "D3") return InstallLayout(folder.parent_path().string());
  return InstallLayout();
}

std::string InstallLayout::ThisProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, which leaves only the override to name an
  // installation.
  return ec ? std::string() : self.string();
}

InstallLayout InstallLayout::ForThisProgram() { return ForProgram(ThisProgramPath(), std::getenv(kEnvironment)); }

std::string InstallLayout::Path(InstallPlace place) const {
  if (!Known()) return {};
  return ResolvePathNoCase(dir_, RelativePath(place));
}

}  // namespace tq::outside
