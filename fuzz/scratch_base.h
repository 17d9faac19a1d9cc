#pragma once
// The scratch base of a fuzz run: a private folder with a new base file in it, the folder removed
// with all it holds when the run ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <tq/base/files.h>
#include <tq/base/kernel.h>

namespace tq::fuzz {

inline std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

// Makes the folder, as "<prefix>-XXXXXX" in the temporary folder, and the base file in it; answers
// the file's path. Aborts when either cannot be made. Once a run.
inline std::string NewScratchBase(const std::string& prefix, const std::string& file) {
  std::string tmpl = GetTempDir() + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  ScratchDir() = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
  });
  std::string path = tmpl + "/" + file;
  if (!kernel::CreateTQBase(path)) std::abort();
  return path;
}

}  // namespace tq::fuzz
