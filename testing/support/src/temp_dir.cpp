#include <tq/testing/temp_dir.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <tq/base/exceptions.h>
#include <tq/base/files.h>

namespace tq::testing {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = GetTempDir() + "/" + prefix + "-XXXXXX";
  // Without a folder every path below would name a place outside it: refuse.
  if (::mkdtemp(tmpl.data()) == nullptr) throw Exception("No scratch folder could be made in " + GetTempDir());
  path_ = tmpl;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string p = *this / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TempDir::Remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec, ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Symbolic links are not followed: a test's link to a file elsewhere leaves that file alone.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ec);
  path_.clear();
}

}  // namespace tq::testing
