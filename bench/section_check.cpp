// The project check of an equation section (TideContinuous::Check) beside its compile
// (TideContinuous::CompileText), in the same run: the chain of states x_i' = -x_i + x_{i-1},
// n = 10^2 to 10^4 equations, compiled once into the base before the check is timed. The check
// loads and tests every equation, builds the analysis set of the whole system and analyses it; it
// runs as the full project check runs it (warnings collected, no dialog). The compile is the
// baseline: it parses the same text, stores it and analyses it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <tq/translate/check_mode.h>

#include "state_chain.h"

namespace {

using namespace tq;

struct Fixture : bench::ChainBase {
  explicit Fixture(std::size_t n) : ChainBase(n, "tq-bench-chk") {}
};

struct Switches : bench::ChainSwitches {
  FullCheckModeScope full;
};

void BM_Baseline_CompileText_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    ok = section.CompileText(f.lines, message) == -1 && ok;
  }
  if (!ok) state.SkipWithError(("the section did not compile: " + message).c_str());
}

void BM_Check_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  {
    TideContinuous section(&f.db, f.cls, f.scopes);
    if (section.CompileText(f.lines, message) != -1) {
      state.SkipWithError(("the section did not compile: " + message).c_str());
      return;
    }
  }
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    TErrorList items;
    ok = section.Check(items) && items.empty() && ok;
  }
  state.counters["passed"] = ok ? 1 : 0;
  if (!ok) state.SkipWithError("the check of a sound section failed");
}

#define TQ_SIZES \
  ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_CompileText_Chain) TQ_SIZES;
BENCHMARK(BM_Check_Chain) TQ_SIZES;

}  // namespace

#include "language_main.h"
