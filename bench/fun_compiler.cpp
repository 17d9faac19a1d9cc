// Compiling a function of 10^3 statements and 10^2 local variables from its text, beside parsing
// the same statements alone with the same names in scope (the baseline, in the same run). A flat
// body of simple statements is the common case; IFs holding loops holding CASEs are the worst
// realistic one. The compile also reads the header, declares and stores the locals, deletes what the
// previous compile stored and runs inside a temporary level.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/testing/fresh_base.h>

#include <tq/translate/alg_function.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/fun_compiler.h>
#include "scope_base.h"

namespace {

using namespace tq;

constexpr int kLocals = 100;

struct World : bench::ScopeBase {
  Owned<TideAlgFunction> function;

  World() : ScopeBase("tqbench-fun") {
    for (const char* name : {"x", "y", "c"}) Var<TState>(name, std::string(name) == "c" ? 5 : 1);
    function = MakeOwned<TideAlgFunction>(db.get());
    function->SetNameText("Fun_1");
    function->Insert();
  }
  ~World() { function.reset(); }
};

// The locals are k (an integer counter) and l1 ... l99.
std::string Local(int i) { return "l" + std::to_string(1 + i % (kLocals - 1)); }

std::string Locals() {
  std::string t = "k: integer := 0;\r\n";
  for (int i = 1; i < kLocals; ++i)
    t += "l" + std::to_string(i) + ": double := " + std::to_string(i) + "; -- local\r\n";
  return t;
}

// n statements counted at every level, over the parameter and the locals; the last one returns.
std::string Body(std::int64_t n, bool nested) {
  std::string t;
  std::int64_t made = 0;
  while (made < n - 1) {
    const std::string l = Local(static_cast<int>(made % kLocals));
    if (!nested || n - 1 - made < 8) {
      switch (made % 3) {
        case 0: t += l + " := a*2 + " + Local(static_cast<int>((made + 1) % kLocals)) + "; -- step\r\n"; break;
        case 1: t += "k := k + 1;\r\n"; break;
        default: t += l + " := " + l + " - y;\r\n"; break;
      }
      ++made;
    } else {
      t += "if c then\r\n for i in 1..k loop\r\n  case k of when 1 => " + l + " := i; when others => " + l +
           " := a; end case;\r\n  exit when " + l + " > y;\r\n end loop;\r\nelse\r\n " + l +
           " := 0;\r\nend if;\r\nk := 0;\r\n";
      made += 8;
    }
  }
  return t + "return " + Local(0) + ";\r\n";
}

TStrings Text(std::int64_t n, bool nested) {
  return {"function Fun_1(in a: double) return double is\r\n" + Locals() + "begin\r\n" + Body(n, nested) +
          "end Fun_1;"};
}

void Compile(benchmark::State& state, bool nested) {
  World w;
  const TStrings text = Text(state.range(0), nested);
  for (auto _ : state) {
    TFunCompiler compiler(nullptr, w.function.get());
    compiler.SetVarProc(w.scope.get());
    TStrings lines = text;
    std::string message;
    if (compiler.Compile(lines, message) != -1) {
      state.SkipWithError(message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same statements parsed alone into a list, with the parameter and the locals in scope.
void ParseOnly(benchmark::State& state, bool nested) {
  World w;
  const std::string text = Body(state.range(0), nested);
  auto a = MakeOwned<TFParam>(w.db.get());
  a->SetNameText("a");
  a->SetTypeCode(1);
  a->Insert();
  w.scope->AddLocal(a.release());
  for (int i = 0; i < kLocals; ++i) {
    auto v = MakeOwned<TLVar>(w.db.get());
    v->SetNameText(i == 0 ? "k" : "l" + std::to_string(i));
    v->SetTypeCode(i == 0 ? 2 : 1);
    v->Insert();
    w.scope->AddLocal(v.release());
  }
  Owned<d_List> list = MakeOwned<d_List>(w.db.get());
  list->Insert();
  for (auto _ : state) {
    TAlgStmProc proc(w.scope.get());
    proc.SetFunctionMode(true);
    if (!proc.ParseText(list.get(), text)) {
      state.SkipWithError(proc.Message().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline any reading of the text pays: the whole function's text scanned token by token.
void ScanOnly(benchmark::State& state, bool nested) {
  World w;
  const TStrings text = Text(state.range(0), nested);
  for (auto _ : state) {
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource(text);
    std::size_t tokens = 0;
    while (scanner.NextLexem().kind != lkEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScanFunctionFlat(benchmark::State& state) { ScanOnly(state, false); }
void BM_ScanFunctionNested(benchmark::State& state) { ScanOnly(state, true); }
void BM_ParseStatementsFlat(benchmark::State& state) { ParseOnly(state, false); }
void BM_ParseStatementsNested(benchmark::State& state) { ParseOnly(state, true); }
void BM_CompileFunctionFlat(benchmark::State& state) { Compile(state, false); }
void BM_CompileFunctionNested(benchmark::State& state) { Compile(state, true); }

}  // namespace

BENCHMARK(BM_ScanFunctionFlat)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanFunctionNested)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseStatementsFlat)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CompileFunctionFlat)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseStatementsNested)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CompileFunctionNested)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#include "language_main.h"
