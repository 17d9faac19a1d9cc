// Arbitrary text as the text of one function compiled into a stored function of a scratch base,
// and read by the two passes of the import. A failed compile gives a message and a position inside
// the text (never -1 or 0) and leaves the base's records exactly as they were; a compiled function
// writes a source text that compiles again to the same source. The scratch base is removed at exit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/fun_compiler.h>

#include "input_lines.h"
#include "scope_world.h"
#include "start.h"

namespace {

struct World : tq::fuzz::ScopeWorld {
  tq::TideAlgFunction* function = nullptr;
};
using tq::fuzz::Var;

World& Get() {
  static World w = [] {
    World n;
    tq::fuzz::OpenScopeWorld(n, "tq-fuzz-fun");
    Var<tq::TState>(n, "x", 1);
    Var<tq::TState>(n, "k", 2);
    Var<tq::TState>(n, "c", 5);
    Var<tq::TConstant>(n, "g", 1);
    auto other = tq::MakeOwned<tq::TFunction>(n.db);
    other->SetNameText("other");
    other->Insert();
    n.scope->AddFunction(other.release());
    auto f = tq::MakeOwned<tq::TideAlgFunction>(n.db);
    f->SetNameText("Fun_1");
    f->SetAttribute(static_cast<std::int32_t>(tq::TFunction::NotCompiledMark));
    f->Insert();
    n.function = f.release();
    return n;
  }();
  return w;
}

using Records = std::vector<std::pair<tq::TOID, std::vector<std::uint8_t>>>;

Records Snapshot(tq::d_Database& db) {
  Records all;
  for (tq::TOID id : tq::kernel::testing::RecordIds(db.Handle1(), db.Handle2())) {
    std::vector<std::uint8_t> bytes(db.GetRecordLength(id));
    db.ReadRecord(nullptr, id, db.GetKind(id), db.GetClassIndex(id), bytes.data(),
                  static_cast<std::uint32_t>(bytes.size()));
    all.emplace_back(id, std::move(bytes));
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  World& w = Get();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Records before = Snapshot(*w.db);

  // The two passes first: they either read the function or raise with the base as it was.
  {
    tq::TStringArrayScaner scanner(tq::soCyrillic | tq::soComments);
    scanner.SetSource(tq::fuzz::SplitLines(text));
    tq::TFunCompiler compiler(nullptr, w.function);
    compiler.SetVarProc(w.scope);
    try {
      compiler.ReadDeclaration(scanner);
    } catch (const tq::Exception&) {
      if (Snapshot(*w.db) != before || w.db->Levels().Depth() != 0) std::abort();
    }
  }

  const Records start = Snapshot(*w.db);
  tq::TStrings lines = tq::fuzz::SplitLines(text);
  std::size_t length = 0;
  for (const std::string& l : lines) length += l.size() + 2;
  tq::TFunCompiler compiler(nullptr, w.function);
  compiler.SetVarProc(w.scope);
  std::string message;
  const std::int32_t result = compiler.Compile(lines, message);
  if (result != -1) {
    if (result < 1 || message.empty() || result > static_cast<std::int32_t>(length) + 1) std::abort();
    if (Snapshot(*w.db) != start || w.db->Levels().Depth() != 0) std::abort();
    return 0;
  }
  if (!message.empty()) std::abort();
  const tq::TStrings source = w.function->GetSourceText();
  std::string joined;
  for (const std::string& l : source) joined += l + "\n";
  if (!joined.empty()) joined.pop_back();
  tq::TStrings again = tq::fuzz::SplitLines(joined);
  tq::TFunCompiler second(nullptr, w.function);
  second.SetVarProc(w.scope);
  if (second.Compile(again, message) != -1) std::abort();
  if (w.function->GetSourceText() != source) std::abort();
  return 0;
}
