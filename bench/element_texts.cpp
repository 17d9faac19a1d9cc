// Declaration texts of n stored variables, n from 10^2 to 10^4, the way the class writer and the
// trees ask for them: the cost per variable must stay flat. Plain variables with a short value are
// the common case; signals with four parameters and matrices sized by expressions are the worst
// realistic one (every parameter and size is read and written too). The baseline in the same run
// fetches the same variables without writing anything, which any text of them must do. The texts
// are measured with a scope current and without one (then each text makes a project scope).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>
#include <tq/testing/fresh_base.h>

#include "scope_base.h"

#include "language_main.h"

namespace {

using namespace tq;

struct World : bench::ScopeBase {
  std::vector<TOID> ids;

  World(std::int64_t n, bool worst) : ScopeBase("tqbench-vartext") {
    TStrings lines;
    lines.push_back("k0 : integer := 2;");
    for (std::int64_t i = 1; i < n; ++i) {
      const std::string name = "v" + std::to_string(i);
      if (!worst)
        lines.push_back(name + " : double := 1.5 * k0 + " + std::to_string(i) + ";");
      else if (i % 2 == 0)
        lines.push_back(name + " : signal(a" + std::to_string(i) + ": double; b" + std::to_string(i) + ": integer; c" +
                        std::to_string(i) + ": vector[3]; d" + std::to_string(i) + ": boolean);");
      else
        lines.push_back(name + " : matrix[k0 + 1, k0 * 2];");
    }
    for (TVariable* v : TVarDefProc::ParseDeclarations(*scope, TLVar::StaticClass(), lines)) ids.push_back(v->Oid());
  }
};

void Fetch(benchmark::State& state, bool worst) {
  World w(state.range(0), worst);
  for (auto _ : state) {
    for (TOID id : w.ids) {
      Owned<TideVar> v = FetchSchemaAs<TideVar>(w.db.get(), id);
      benchmark::DoNotOptimize(v.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.ids.size()));
}

void Texts(benchmark::State& state, bool worst, bool inScope) {
  World w(state.range(0), worst);
  std::unique_ptr<VarProcessorScope> current;
  if (inScope) current = std::make_unique<VarProcessorScope>(w.scope.get());
  std::size_t chars = 0;
  for (auto _ : state) {
    for (TOID id : w.ids) {
      Owned<TideVar> v = FetchSchemaAs<TideVar>(w.db.get(), id);
      std::string text = v->AsText();
      chars += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  if (chars == 0) state.SkipWithError("no text written");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.ids.size()));
}

void BM_FetchPlain(benchmark::State& s) { Fetch(s, false); }
void BM_FetchWorst(benchmark::State& s) { Fetch(s, true); }
void BM_TextPlainInScope(benchmark::State& s) { Texts(s, false, true); }
void BM_TextPlainNoScope(benchmark::State& s) { Texts(s, false, false); }
void BM_TextWorstInScope(benchmark::State& s) { Texts(s, true, true); }
void BM_TextWorstNoScope(benchmark::State& s) { Texts(s, true, false); }

#define TQ_SIZES RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FetchPlain)->TQ_SIZES;
BENCHMARK(BM_TextPlainInScope)->TQ_SIZES;
BENCHMARK(BM_TextPlainNoScope)->TQ_SIZES;
BENCHMARK(BM_FetchWorst)->TQ_SIZES;
BENCHMARK(BM_TextWorstInScope)->TQ_SIZES;
BENCHMARK(BM_TextWorstNoScope)->TQ_SIZES;

}  // namespace
