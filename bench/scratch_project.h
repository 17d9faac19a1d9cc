#pragma once
// A scratch folder of a benchmark, removed with all it holds, and a new project base in it written
// from the template project.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <tq/model/model.h>

namespace tq::bench {

struct ScratchFolder {
  std::string dir;
  bool made = false;
  // prefix names the folder in the temporary folder, as "tqbench-prjscope".
  explicit ScratchFolder(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    made = mkdtemp(tmpl.data()) != nullptr;
    dir = made ? tmpl : std::string("/tmp");
  }
  // Only a folder this made is removed: the fallback is the shared temporary folder itself.
  ~ScratchFolder() {
    std::error_code ec;
    if (made) std::filesystem::remove_all(dir, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Writes project.tqb into the folder from the template and opens it.
inline void OpenNewProject(TTQP& db, const ScratchFolder& folder) {
  const std::string path = folder.dir + "/project.tqb";
  WriteProjectTemplate(path);
  db.Open(path);
}

}  // namespace tq::bench
