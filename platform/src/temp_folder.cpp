/*
 * Yields a folder that belongs to the current user and is closed to everyone else, creating it
 * when absent; an empty string means there is none.
 */
#include <tq/platform/temp_folder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>

namespace tq {

std::string ProgramTempDir() {
  return PrivateFolder(QDir::tempPath().toStdString() + "/tqwendor-" + std::to_string(::getuid()));
}

std::string PrivateFolder(const std::string& path) {
  if (path.empty()) return "";
  if (::mkdir(path.c_str(), 0700) == 0) return path;
  if (errno != EEXIST) return "";
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the directory test.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return "";
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return "";
  return path;
}

}  // namespace tq
