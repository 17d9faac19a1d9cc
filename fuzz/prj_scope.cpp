// Arbitrary text as the initial values of four global constants k0..k3 of a fresh project (one line
// each; a line that does not parse leaves its constant without value) and as a last line that the
// project scope evaluates. Constants may use each other in any pattern, themselves included; the
// evaluation, the cycle check of the constants and the check of a new name end without a crash or
// endless recursion. The project base is removed after each input.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>

#include "start.h"

namespace {

// The private folder of the run with the template base, removed at exit.
const tq::testing::TempDir& Dir() {
  static tq::testing::TempDir dir("tq-fuzz-prjscope");
  static const bool written = (tq::WriteProjectTemplate(dir / "template.tqb"), true);
  (void)written;
  return dir;
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && lines.size() < 5)
      lines.emplace_back();
    else
      lines.back().push_back(static_cast<char>(data[i]));
  }
  return lines;
}

void Run(const std::vector<std::string>& lines) {
  using namespace tq;
  const std::string path = Dir() / "p.tqb";
  std::filesystem::copy_file(Dir() / "template.tqb", path, std::filesystem::copy_options::overwrite_existing);
  LanguageScope language{"TQLKW", '"'};
  OwnElementsScope own(true);
  TTQP db;
  db.Open(path);
  try {
    std::vector<TOID> ids;
    for (int i = 0; i < 4; ++i) {
      Owned<TConstant> c = MakeOwned<TConstant>(&db);
      c->SetNameText("k" + std::to_string(i));
      c->SetTypeCode(static_cast<std::uint16_t>(i % 2 == 0 ? 1 : 2));
      c->Insert();
      db.CNL()->Append(c.get());
      ids.push_back(c->Oid());
    }
    {
      TprjVarProc scope(&db);
      for (std::size_t i = 0; i < 4 && i + 1 < lines.size(); ++i) {
        std::string message;
        Owned<TExpression> init = Own(TExpression::ParseText(lines[i], &db, message, &scope));
        if (!init) continue;
        if (OidIsNull(init->Oid())) init->Insert();
        Owned<TConstant> c = FetchSchemaAs<TConstant>(&db, ids[i]);
        c->SetInitOid(init->Oid());
        c->Update();
      }
    }
    TprjVarProc scope(&db);
    (void)scope.EvaluateToText(lines.back());
    for (int i = 0; i < 4; ++i) (void)scope.EvaluateText("k" + std::to_string(i));
    std::string message;
    (void)TprjVarProc::CheckConstantCycles(&db, message);
    Owned<TConstant> fresh = MakeOwned<TConstant>(&db);
    fresh->SetNameText(lines.back().substr(0, 64));
    (void)TprjVarProc::CheckNewName(&db, fresh.get(), message);
  } catch (const Exception&) {
    // A clear error of the base or the language is an answer.
  }
  db.CloseBase(false);
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Run(Lines(data, size));
  return 0;
}
