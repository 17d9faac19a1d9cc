// Arbitrary text as a statement list parsed into a stored list of a scratch base. A failure gives
// one message and a position inside the text and leaves the list and the base's object count as
// they were; a success renders to a text that parses again to the same lines. The stored lists
// are also checked. The scratch base is removed at exit.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/alg_stm_proc.h>

#include "scope_world.h"
#include "start.h"

namespace {

struct World : tq::fuzz::ScopeWorld {
  tq::d_List* list = nullptr;
};
using tq::fuzz::Var;

void Proc(World& w, const char* name, std::uint16_t result, int formals) {
  auto f = tq::MakeOwned<tq::TFunction>(w.db);
  f->SetNameText(name);
  f->SetResultType(result);
  for (int i = 0; i < formals; ++i) {
    auto p = tq::MakeOwned<tq::TFParam>(w.db);
    p->SetNameText(std::string(name) + std::to_string(i));
    p->SetTypeCode(1);
    p->SetMode(static_cast<std::uint8_t>(i % 2));
    p->Insert();
    f->Params()->Append(p.get());
  }
  f->Insert();
  w.scope->AddFunction(f.release());
}

World& Get() {
  static World w = [] {
    World n;
    tq::fuzz::OpenScopeWorld(n, "tq-fuzz-stm");
    Var<tq::TState>(n, "x", 1);
    Var<tq::TState>(n, "y", 1);
    Var<tq::TState>(n, "k", 2);
    Var<tq::TState>(n, "c", 5);
    Var<tq::TState>(n, "v", 9);
    Var<tq::TParameter>(n, "prm", 1);
    Var<tq::TInput>(n, "u", 1);
    Var<tq::TOutput>(n, "sig", 11);
    Var<tq::TLVar>(n, "lv", 1);
    Proc(n, "p", 0, 2);
    Proc(n, "q", 0, 0);
    Proc(n, "f", 1, 1);
    auto list = tq::MakeOwned<tq::d_List>(n.db);
    list->Insert();
    n.list = list.release();
    tq::TAlgStmProc proc(n.scope);
    if (!proc.ParseText(n.list, "x := 1; if c then y := 2; end if;")) std::abort();
    return n;
  }();
  return w;
}

std::vector<tq::TOID> Ids(tq::d_List* l) {
  std::vector<tq::TOID> ids;
  for (std::int32_t i = 1; i <= l->Count(); ++i) ids.push_back(l->GetOIDAt(i));
  return ids;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string t;
  for (const auto& l : lines) t += l + "\r\n";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  World& w = Get();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  tq::TAlgStmProc proc(w.scope);
  proc.SetFunctionMode((data[0] & 1) != 0);
  proc.SetReturnAllowed((data[0] & 2) == 0);
  const std::vector<tq::TOID> before = Ids(w.list);
  const std::size_t records = tq::kernel::testing::RecordIds(w.db->Handle1(), w.db->Handle2()).size();
  if (!proc.ParseText(w.list, text)) {
    if (proc.Message().empty() || proc.ErrorPosition() < 1 ||
        proc.ErrorPosition() > static_cast<std::int32_t>(text.size()) + 1)
      std::abort();
    if (Ids(w.list) != before || w.db->Levels().Depth() != 0) std::abort();
    if (tq::kernel::testing::RecordIds(w.db->Handle1(), w.db->Handle2()).size() != records) std::abort();
    return 0;
  }
  tq::TErrorList items;
  proc.CheckList(w.list, items);
  const std::vector<std::string> lines = proc.RenderList(w.list, 0);
  tq::TAlgStmProc again(w.scope);
  again.SetFunctionMode(proc.FunctionMode());
  again.SetReturnAllowed(proc.ReturnAllowed());
  if (!again.ParseText(w.list, Join(lines))) std::abort();
  if (again.RenderList(w.list, 0) != lines) std::abort();
  return 0;
}
