// Parse, check and render a function body of n statements, n from 10^2 to 10^4: the cost per
// statement must stay flat. A flat body of simple statements is the common case; a body whose
// statements nest IFs, loops and CASEs three deep is the worst realistic one. The baseline in the
// same run scans the same text token by token, which any reading of it must do.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/alg_stm_proc.h>

#include "scope_base.h"

namespace {

using namespace tq;

struct World : bench::ScopeBase {
  Owned<d_List> list;

  World() : ScopeBase("tqbench-stm") {
    Var<TLVar>("x", 1);
    Var<TLVar>("y", 1);
    Var<TFParam>("a", 1);
    Var<TLVar>("k", 2);
    Var<TLVar>("c", 5);
    auto f = MakeOwned<TFunction>(db.get());
    f->SetNameText("p");
    for (int i = 0; i < 2; ++i) {
      auto prm = MakeOwned<TFParam>(db.get());
      prm->SetNameText("p" + std::to_string(i));
      prm->SetTypeCode(1);
      prm->Insert();
      f->Params()->Append(prm.get());
    }
    f->Insert();
    scope->AddFunction(f.release());
    list = MakeOwned<d_List>(db.get());
    list->Insert();
  }
  ~World() { list.reset(); }
};

// n statements counted at every level; the last one returns.
std::string Body(std::int64_t n, bool nested) {
  std::string t;
  std::int64_t made = 0;
  while (made < n - 1) {
    if (!nested || n - 1 - made < 8) {
      switch (made % 4) {
        case 0: t += "x := a*2 + y; -- step\r\n"; break;
        case 1: t += "p(x, a+1);\r\n"; break;
        case 2: t += "y := x - 1;\r\n"; break;
        default: t += "k := k + 1;\r\n"; break;
      }
      ++made;
    } else {
      // 8 statements: an IF holding a loop holding a CASE with two alternatives.
      t += "if c then\r\n for i in 1..k loop\r\n  case k of when 1 => x := i; when others => y := a; end case;\r\n"
           "  exit when x > y;\r\n end loop;\r\nelse\r\n x := 0;\r\nend if;\r\nk := 0;\r\n";
      made += 8;
    }
  }
  return t + "return x;\r\n";
}

// Parses the text into the world's list as a function body; false, with the benchmark stopped, when
// it fails.
bool Parse(benchmark::State& state, World& w, TAlgStmProc& proc, const std::string& text) {
  proc.SetFunctionMode(true);
  if (proc.ParseText(w.list.get(), text)) return true;
  state.SkipWithError(proc.Message().c_str());
  return false;
}

void Run(benchmark::State& state, bool nested) {
  World w;
  const std::int64_t n = state.range(0);
  const std::string text = Body(n, nested);
  std::size_t lines = 0;
  for (auto _ : state) {
    TAlgStmProc proc(w.scope.get());
    if (!Parse(state, w, proc, text)) break;
    TErrorList items;
    if (!proc.CheckList(w.list.get(), items)) {
      state.SkipWithError("check failed");
      break;
    }
    lines = proc.RenderList(w.list.get(), 1).size();
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["lines"] = static_cast<double>(lines);
}

// The same flat body of 10^3 statements parsed with more names in scope: the five it uses are the
// oldest, then filler variables up to the count given (the newest are met first by a walk of the
// scope, so a look-up that walked it would pay for every filler). The cost per statement must not
// grow with the count.
void BM_ParseWithNamesInScope(benchmark::State& state) {
  World w;
  for (std::int64_t i = 5; i < state.range(0); ++i) w.Var<TLVar>(("filler" + std::to_string(i)).c_str(), 1);
  const std::int64_t n = 1000;
  const std::string text = Body(n, false);
  for (auto _ : state) {
    TAlgStmProc proc(w.scope.get());
    if (!Parse(state, w, proc, text)) break;
  }
  state.counters["names"] = static_cast<double>(state.range(0));
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ParseCheckRenderFlat(benchmark::State& state) { Run(state, false); }
void BM_ParseCheckRenderNested(benchmark::State& state) { Run(state, true); }

// Baseline: the scanner alone over the same text.
void BM_ScanOnly(benchmark::State& state) {
  LanguageScope language{"TQLKW", '"'};
  const std::int64_t n = state.range(0);
  const std::string text = Body(n, false);
  for (auto _ : state) {
    TStringScaner scanner(soCyrillic | soComments);
    scanner.SetText(text);
    std::size_t tokens = 0;
    while (scanner.NextLexem().kind != lkEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_ScanOnly)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseCheckRenderFlat)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCheckRenderNested)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithNamesInScope)
    ->Arg(5)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#include "language_main.h"
