// Declaring n variables from their text, n from 10^3 to 10^5, beside scanning the same text token by
// token (the baseline, in the same run): the declaration parser must stay within a constant factor
// of its scan. Every fourth declaration has an initial value over the two names declared before it
// (each new name is checked against every name in scope, each value's names are looked up), the
// others a plain type; all of them join one scope, as a class's declarations do. Each run is
// made inside a temporary level dropped outside the clock, so the base does not grow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <tq/base/database.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/scanner.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>

#include "scope_base.h"

namespace {

using namespace tq;

TStrings Declarations(std::int64_t n) {
  TStrings lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string name = "v" + std::to_string(i);
    if (i >= 2 && i % 4 == 0)
      lines.push_back(name + " : double := v" + std::to_string(i - 1) + " + v" + std::to_string(i - 2) + " * 2;");
    else if (i % 4 == 1)
      lines.push_back(name + " : integer; -- a counter");
    else
      lines.push_back(name + " : double;");
  }
  return lines;
}

void BM_ScanDeclarations(benchmark::State& state) {
  bench::ScopeBase w("tqbench-decl");
  const TStrings lines = Declarations(state.range(0));
  for (auto _ : state) {
    TStringArrayScaner scanner(0xe000);
    scanner.SetSource(lines);
    std::size_t tokens = 0;
    while (scanner.NextLexem().kind != lkEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseDeclarations(benchmark::State& state) {
  bench::ScopeBase w("tqbench-decl");
  const TStrings lines = Declarations(state.range(0));
  std::size_t declared = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.scope = std::make_unique<TideVarProc>(w.db.get());
    w.db->Levels().Open();
    state.ResumeTiming();
    declared = TVarDefProc::ParseDeclarations(*w.scope, TLVar::StaticClass(), lines).size();
    state.PauseTiming();
    w.scope.reset();
    w.db->Levels().Drop();
    state.ResumeTiming();
  }
  state.counters["declared"] = static_cast<double>(declared);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ScanDeclarations)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseDeclarations)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#include "language_main.h"
