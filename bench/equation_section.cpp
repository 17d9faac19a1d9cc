// Compiling the equation section of a continuous class (TideContinuous::CompileText): the chain of
// states x_i' = -x_i + x_{i-1} as text, n = 10^2 to 10^4 equations, stored into the base inside a
// temporary level; once with nothing declared (the fallback rules choose) and once with every state
// declared in one "unknown" line (the worst case of the unknown list). The baseline in the same run
// is the part of the work the compile cannot avoid: the same text parsed into trees and analysed
// (TtqEquationsSet::Analyse) without storing anything.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <tq/lang/exp_processor.h>
#include <tq/lang/scanner.h>
#include <tq/translate/equations_set.h>

#include "state_chain.h"

namespace {

using namespace tq;

struct Fixture : bench::ChainBase {
  explicit Fixture(std::size_t n) : ChainBase(n, "tq-bench-sec") {}
};

using Switches = bench::ChainSwitches;

void RunCompile(benchmark::State& state, bool declared) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    ok = section.CompileText(declared ? f.withUnknowns : f.lines, message) == -1 && ok;
  }
  state.counters["compiled"] = ok ? 1 : 0;
  if (!ok) state.SkipWithError(("the section did not compile: " + message).c_str());
}

void BM_CompileText_Chain(benchmark::State& s) { RunCompile(s, false); }
void BM_CompileText_ChainAllDeclared(benchmark::State& s) { RunCompile(s, true); }

// The baseline: parse every line's two sides and analyse, nothing stored.
void BM_Baseline_ParseAndAnalyse_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  Owned<TActiveDynObjectClass> c = f.db.FetchOwnedAs<TActiveDynObjectClass>(f.cls);
  std::unique_ptr<TVarProcessor> scope = f.scopes.MakeScope(*c);
  VarProcessorScope in(scope.get());
  bool ok = true;
  for (auto _ : state) {
    TtqEquationsSet set(&f.db);
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource(f.lines);
    TExpProcessor parser(&f.db);
    while (scanner.GetLexem().kind != lkEnd) {
      Owned<TExpression> left = parser.ParseOwned(scanner, epf::EqualEnds);
      scanner.NextLexem();
      Owned<TExpression> right = parser.ParseOwned(scanner, epf::AllowIf | epf::AllowFor);
      scanner.NextLexem();
      set.AddEquation(std::move(left), std::move(right));
    }
    ok = set.Analyse() && ok;
  }
  state.counters["compiled"] = ok ? 1 : 0;
}

#define TQ_SIZES \
  ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_ParseAndAnalyse_Chain) TQ_SIZES;
BENCHMARK(BM_CompileText_Chain) TQ_SIZES;
BENCHMARK(BM_CompileText_ChainAllDeclared) TQ_SIZES;

}  // namespace

#include "language_main.h"
