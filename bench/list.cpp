// The persistent list over the in-memory kernel: append, walks both ways, seeks to random positions,
// insertion and removal in the middle, for 10^3 to 10^5 elements, with the node records read one by
// one (Plain) and with the node cache of a list loaded by root name (Cached).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/testing/fresh_base.h>

namespace {

using namespace tq;

// One scratch base per process, with one stored list per size.
class Bench {
 public:
  static Bench& Get() {
    static Bench b;
    return b;
  }
  d_Database& db() { return db_; }
  // A stored list of n elements (identifiers that need not exist: the list is untyped).
  TOID ListOf(std::int64_t n) {
    auto it = lists_.find(n);
    if (it != lists_.end()) return it->second;
    Owned<d_List> list = MakeOwned<d_List>(&db_);
    list->Insert();
    for (std::int64_t i = 0; i < n; ++i) list->InsertOID(ElementId(i));
    db_.Roots().Add(NameOf(n), list->Oid());
    lists_[n] = list->Oid();
    return list->Oid();
  }
  // The list of n elements, loaded plain or by its root name. The base is saved first: the kernel
  // keeps a journal of the records touched since the last save, and the churn of one benchmark
  // must not slow down the next.
  Owned<d_List> Open(std::int64_t n, bool cached) {
    const TOID id = ListOf(n);
    db_.Save();
    Owned<d_List> list = MakeOwned<d_List>(&db_);
    if (cached) {
      list->LoadByName(NameOf(n));
    } else {
      list->SetOid(id);
      list->Load();
    }
    return list;
  }
  static std::string NameOf(std::int64_t n) {
    std::string name = std::to_string(n);
    name.insert(name.begin(), 'L');
    return name;
  }
  static TOID ElementId(std::int64_t i) { return static_cast<TOID>(0x00010001u + i * 2); }
  std::uint64_t Reads() { return kernel::testing::GetCounters(db_.Handle1(), db_.Handle2()).reads; }

 private:
  Bench() { testing::OpenFreshBase(db_, dir_ / "bench.tqb"); }
  ~Bench() { db_.CloseFile(false); }
  testing::TempDir dir_{"tqbench"};
  d_Database db_;
  std::map<std::int64_t, TOID> lists_;
};

void Append(benchmark::State& state) {
  d_Database& db = Bench::Get().db();
  const std::int64_t n = state.range(0);
  Owned<d_Object> element = MakeOwned<d_Object>(&db);
  for (auto _ : state) {
    Owned<d_List> list = MakeOwned<d_List>(&db);
    list->Insert();
    for (std::int64_t i = 0; i < n; ++i) {
      element->SetOid(Bench::ElementId(i));
      list->Append(element.get());
    }
    state.PauseTiming();
    list->Delete();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void WalkForward(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Owned<d_List> list = Bench::Get().Open(n, state.range(1) != 0);
  for (auto _ : state) {
    list->First();
    while (list->MoreElements()) benchmark::DoNotOptimize(list->NextOID());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void WalkBackward(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Owned<d_List> list = Bench::Get().Open(n, state.range(1) != 0);
  for (auto _ : state) {
    for (std::int32_t p = static_cast<std::int32_t>(n); p >= 1; --p) benchmark::DoNotOptimize(list->GetOIDAt(p));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void SeekRandom(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  Owned<d_List> list = Bench::Get().Open(n, state.range(1) != 0);
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int32_t> pos(1, static_cast<std::int32_t>(n));
  const std::uint64_t reads0 = Bench::Get().Reads();
  for (auto _ : state) {
    list->Seek(pos(rng));
    benchmark::DoNotOptimize(list->CurrentOID());
  }
  const double reads = double(Bench::Get().Reads() - reads0);
  state.SetItemsProcessed(state.iterations());
  state.counters["reads/seek"] = reads / double(state.iterations());
  state.counters["ns/read"] =
      benchmark::Counter(reads > 0 ? reads : 1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void InsertRemoveMiddle(benchmark::State& state) {
  d_Database& db = Bench::Get().db();
  const std::int64_t n = state.range(0);
  Owned<d_List> list = Bench::Get().Open(n, state.range(1) != 0);
  Owned<d_Object> element = MakeOwned<d_Object>(&db);
  element->SetOid(Bench::ElementId(n + 1));
  list->Seek(static_cast<std::int32_t>(n / 2));
  for (auto _ : state) {
    list->InsertBeforeCurrent(element.get());
    list->RemoveCurrent();
    list->Seek(static_cast<std::int32_t>(n / 2));  // RemoveCurrent stepped back one
  }
  state.SetItemsProcessed(state.iterations());
  if (list->Count() != n) state.SkipWithError("count changed");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t n : {1000, 10000, 100000})
    for (std::int64_t cached : {0, 1}) b->Args({n, cached});
  b->ArgNames({"n", "cached"});
}

BENCHMARK(Append)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("n")->Unit(benchmark::kMillisecond);
BENCHMARK(WalkForward)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkBackward)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeekRandom)->Apply(Sizes);
BENCHMARK(InsertRemoveMiddle)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
