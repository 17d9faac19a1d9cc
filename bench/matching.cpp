// The lexicographically first perfect matching of the equation analysis, n = 10^3 to 10^5 rows, on
// the families that matter: random sparse systems (3 to 5 unknowns an equation, in shuffled order
// around a planted assignment), a chain (x_i' = -x_i + x_(i-1): each row over its own unknown and
// the one before), and the constructed worst case: two cycles joined through a first row, where
// every row of one cycle lists an unknown of the other first, which the first row's choice makes
// impossible only after the system was decomposed. Beside each, as the baseline in the same run,
// Boost.Graph's maximum cardinality matching on the same graph (any perfect matching, without the
// order; up to 10^4 rows, where it finishes in seconds). The counter "perfect" tells that both
// found one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include <tq/translate/unknowns_matching.h>

namespace {

using namespace tq;

TIncidenceRows RandomRows(std::size_t n) {
  std::mt19937 rng(static_cast<std::uint32_t>(n) * 7919u);
  std::vector<std::int32_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = static_cast<std::int32_t>(i);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::uniform_int_distribution<std::int32_t> any(0, static_cast<std::int32_t>(n) - 1);
  std::uniform_int_distribution<std::size_t> width(3, 5);
  TIncidenceRows rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& r = rows[i];
    r.push_back(perm[i]);
    const std::size_t w = std::min(width(rng), n);
    while (r.size() < w) {
      const std::int32_t c = any(rng);
      if (std::find(r.begin(), r.end(), c) == r.end()) r.push_back(c);
    }
    std::shuffle(r.begin(), r.end(), rng);
  }
  return rows;
}

TIncidenceRows ChainRows(std::size_t n) {
  TIncidenceRows rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].push_back(static_cast<std::int32_t>(i));
    if (i > 0) rows[i].push_back(static_cast<std::int32_t>(i - 1));
  }
  return rows;
}

// n = 2k + 1. Unknown 0 is the first row's own; a_j (j = 0..k-1) are unknowns 1..k and b_j
// unknowns k+1..2k. The first row takes its own before a_0. Row 1 + t is the A-row of position
// j = k-1-t of its cycle, over b_j, a_j, a_(j+1); the B-rows are over b_j, b_(j+1), and the first
// of them over the first row's unknown too, which closes the system into one block. Once the first
// row has taken its own unknown, no A-row can take its b_j, and the search that finds so can only
// stop after walking a whole cycle.
TIncidenceRows TwoCyclesRows(std::size_t n) {
  const auto k = static_cast<std::int32_t>((n - 1) / 2);
  auto a = [k](std::int32_t j) { return 1 + (j % k); };
  auto b = [k](std::int32_t j) { return 1 + k + (j % k); };
  TIncidenceRows rows;
  rows.push_back({0, a(0)});
  for (std::int32_t t = 0; t < k; ++t) {
    const std::int32_t j = k - 1 - t;
    rows.push_back({b(j), a(j), a(j + 1)});
  }
  for (std::int32_t j = 0; j < k; ++j) {
    rows.push_back({b(j), b(j + 1)});
    if (j == 0) rows.back().push_back(0);
  }
  return rows;
}

using Family = TIncidenceRows (*)(std::size_t);

void LexFirst(benchmark::State& state, Family family) {
  const TIncidenceRows rows = family(static_cast<std::size_t>(state.range(0)));
  const auto n = static_cast<std::int32_t>(rows.size());
  std::vector<std::int32_t> assignment;
  bool perfect = false;
  for (auto _ : state) {
    perfect = LexFirstPerfectMatching(rows, n, assignment);
    benchmark::DoNotOptimize(assignment.data());
  }
  state.counters["rows"] = n;
  state.counters["perfect"] = perfect ? 1 : 0;
}

void AnyMatching(benchmark::State& state, Family family) {
  const TIncidenceRows rows = family(static_cast<std::size_t>(state.range(0)));
  const auto n = static_cast<std::int32_t>(rows.size());
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
  Graph g(static_cast<std::size_t>(2 * n));
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j : rows[static_cast<std::size_t>(i)]) boost::add_edge(i, n + j, g);
  std::vector<boost::graph_traits<Graph>::vertex_descriptor> mate(static_cast<std::size_t>(2 * n));
  bool perfect = false;
  for (auto _ : state) {
    boost::edmonds_maximum_cardinality_matching(g, &mate[0]);
    perfect = static_cast<std::int32_t>(boost::matching_size(g, &mate[0])) == n;
    benchmark::DoNotOptimize(mate.data());
  }
  state.counters["rows"] = n;
  state.counters["perfect"] = perfect ? 1 : 0;
}

void BM_LexFirst_Random(benchmark::State& s) { LexFirst(s, RandomRows); }
void BM_LexFirst_Chain(benchmark::State& s) { LexFirst(s, ChainRows); }
void BM_LexFirst_TwoCycles(benchmark::State& s) { LexFirst(s, TwoCyclesRows); }
void BM_Baseline_AnyMatching_Random(benchmark::State& s) { AnyMatching(s, RandomRows); }
void BM_Baseline_AnyMatching_Chain(benchmark::State& s) { AnyMatching(s, ChainRows); }
void BM_Baseline_AnyMatching_TwoCycles(benchmark::State& s) { AnyMatching(s, TwoCyclesRows); }

}  // namespace

#define TQ_ROW ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
#define TQ_SIZES ->Arg(1001)->Arg(10001)->Arg(100001) TQ_ROW
// Boost's general matcher grows faster than the families (seconds at 10^5): up to 10^4 only.
#define TQ_BASELINE_SIZES ->Arg(1001)->Arg(10001) TQ_ROW
BENCHMARK(BM_LexFirst_Random) TQ_SIZES;
BENCHMARK(BM_Baseline_AnyMatching_Random) TQ_BASELINE_SIZES;
BENCHMARK(BM_LexFirst_Chain) TQ_SIZES;
BENCHMARK(BM_Baseline_AnyMatching_Chain) TQ_BASELINE_SIZES;
BENCHMARK(BM_LexFirst_TwoCycles) TQ_SIZES;
BENCHMARK(BM_Baseline_AnyMatching_TwoCycles) TQ_BASELINE_SIZES;

BENCHMARK_MAIN();
