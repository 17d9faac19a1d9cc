#pragma once
// The bytes of the empty project base of the current version, written once per run in a folder that
// goes at once.
#include <string>

#include <tq/model/project_template.h>
#include <tq/testing/temp_dir.h>

namespace tq::fuzz {

inline const std::string& TemplateBytes() {
  static const std::string bytes = [] {
    tq::testing::TempDir dir("tqfuzz-template");
    tq::WriteProjectTemplate(dir / "new.tqb");
    return tq::testing::TempDir::Read(dir / "new.tqb");
  }();
  return bytes;
}

}  // namespace tq::fuzz
