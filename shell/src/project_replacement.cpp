#include <tq/shell/project_replacement.h>

#include <filesystem>
#include <system_error>

namespace tq {

namespace fs = std::filesystem;

std::string ProjectBackupPath(const std::string& projectFile) {
  return fs::path(projectFile).replace_extension(".bak").string();
}

bool ReplaceProjectFile(const std::string& projectFile, const std::string& newBase) {
  std::error_code ec;
  if (!fs::is_regular_file(newBase, ec)) return false;
  const std::string backup = ProjectBackupPath(projectFile);
  // A rename replaces an older ".bak" in one step, so a failure here leaves everything in place.
  fs::rename(projectFile, backup, ec);
  if (ec) return false;
  fs::rename(newBase, projectFile, ec);
  if (!ec) return true;
  fs::rename(backup, projectFile, ec);
  return false;
}

}  // namespace tq
