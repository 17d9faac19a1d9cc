#pragma once
// A scratch folder of a benchmark, removed with all it holds, and a new project base in it written
// from the template project.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>

namespace tq::bench {

// A scratch folder named by its prefix, as "tqbench-prjscope".
using ScratchFolder = testing::TempDir;

// Writes project.tqb into the folder from the template and opens it.
inline void OpenNewProject(TTQP& db, const ScratchFolder& folder) {
  const std::string path = folder / "project.tqb";
  WriteProjectTemplate(path);
  db.Open(path);
}

}  // namespace tq::bench
