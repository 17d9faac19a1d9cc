// Arbitrary text as declaration lines of a class's variables in a scratch base. A failure leaves
// the base's records and the scope's names as they were; every variable of a success has a
// declaration line, and those lines parse again to variables with the same lines. The scratch base
// is removed at exit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <tq/base/kernel_testing.h>
#include <tq/lang/scanner.h>
#include <tq/model/diagnostics.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>
#include <tq/testing/fresh_base.h>

#include "scope_world.h"
#include "start.h"

namespace {

using World = tq::fuzz::ScopeWorld;
using tq::fuzz::Var;

World& Get() {
  static World w = [] {
    World n;
    tq::fuzz::OpenScopeWorld(n, "tq-fuzz-decl", '"');
    Var<tq::TState>(n, "y", 1);
    Var<tq::TState>(n, "i", 2);
    Var<tq::TConstant>(n, "n", 2);
    return n;
  }();
  return w;
}

std::size_t Records(World& w) { return tq::kernel::testing::RecordIds(w.db->Handle1(), w.db->Handle2()).size(); }

const tq::ClassInfo& ClassOf(std::uint8_t selector) {
  switch (selector % 5) {
    case 0: return tq::TState::StaticClass();
    case 1: return tq::TParameter::StaticClass();
    case 2: return tq::TConstant::StaticClass();
    case 3: return tq::TLVar::StaticClass();
    default: return tq::TOutput::StaticClass();
  }
}

// Declares the lines; the variables leave the scope again (their names are free for the next
// reading) and are handed to the caller.
bool Declare(World& w, const tq::ClassInfo& cls, const tq::TStrings& lines, std::vector<tq::TVariable*>& out) {
  try {
    out = tq::TVarDefProc::ParseDeclarations(*w.scope, cls, lines);
  } catch (const tq::TideException&) {
    return false;
  }
  for (tq::TVariable* v : out) w.scope->RemoveLocal(v);
  return true;
}

void Drop(World& w, std::vector<tq::TVariable*>& vars) {
  for (tq::TVariable* v : vars) {
    w.db->DeleteUserObject(v->Oid());
    tq::d_Object::Release(v);
  }
  vars.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 2048) return 0;
  World& w = Get();
  const tq::ClassInfo& cls = ClassOf(data[0]);
  tq::TStrings lines(1);
  for (std::size_t k = 1; k < size; ++k) {
    const char c = static_cast<char>(data[k]);
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  const std::size_t records = Records(w);
  const std::size_t names = w.scope->Locals().size();
  std::vector<tq::TVariable*> first;
  if (!Declare(w, cls, lines, first)) {
    if (Records(w) != records || w.scope->Locals().size() != names || w.db->Levels().Depth() != 0) std::abort();
    return 0;
  }
  tq::TStrings written;
  for (tq::TVariable* v : first) {
    written.push_back(tq::TidePhaseVar::GetVarText(v));
    if (written.back().empty()) std::abort();
  }
  std::vector<tq::TVariable*> second;
  if (!Declare(w, cls, written, second) || second.size() != first.size()) std::abort();
  for (std::size_t k = 0; k < second.size(); ++k)
    if (tq::TidePhaseVar::GetVarText(second[k]) != written[k]) std::abort();
  Drop(w, first);
  Drop(w, second);
  return 0;
}
