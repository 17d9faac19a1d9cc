// Arbitrary package texts (mutations of reference texts) through the text compiler, as the program
// runs it: no crash, no hang, no internal error; a failed run leaves no base, and a base a
// successful run leaves opens as a project base and passes SQLite's integrity check. The private
// installation and work folder are removed at exit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <tq/base/files.h>
#include <tq/base/list.h>
#include <tq/model/project_template.h>
#include <tq/outside/diagnostics.h>
#include <tq/outside/exit_codes.h>
#include <tq/project/project_base.h>
#include <tq/testing/integrity.h>
#include <tq/testing/temp_dir.h>
#include <tq/tqlc/compiler.h>

#include "start.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  std::string install, text;
};

const Folders& Setup() {
  static const tq::testing::TempDir dir("tq-fuzz-tqlc");
  static const Folders folders = [] {
    const std::string root = dir.path();
    fs::create_directories(root + "/inst/Lib");
    tq::WriteProjectTemplate(root + "/inst/Lib/new.tqb");
    return Folders{root + "/inst", root + "/t.tql"};
  }();
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Folders& f = Setup();
  if (size > 64 * 1024) return 0;
  {
    std::ofstream out(f.text, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Texts of an odd length are read strictly, every other one of them as after a superclass change.
  const bool strict = (size & 1) != 0;
  const bool tolerant = (size & 3) == 3;
  tq::outside::DiagnosticList list;
  const int code = tq::tqlc::Compile(tq::tqlc::CompileRequest{f.text, "", strict, tolerant},
                                     tq::outside::InstallLayout(f.install), list);
  const std::string base = f.text + ".tqb";
  if (code == tq::outside::ExitInputError) {
    if (fs::exists(base) || !list.HasErrors()) std::abort();
    return 0;
  }
  if (code != tq::outside::ExitSuccess || !fs::exists(base) || tq::testing::IntegrityOf(base) != "ok") std::abort();
  tq::OwnElementsScope ownElements(true);
  tq::TtqlBase db;
  db.Open(base);
  if (db.Refused()) std::abort();
  db.CloseBase(false);
  return 0;
}
