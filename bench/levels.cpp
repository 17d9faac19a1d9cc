// Opening a temporary level around k record writes and closing it must cost what the k changes
// cost, not what the base holds: the same k = 10 in bases of 10^3 and 10^5 records, with and
// without the object space holding a shared instance of every record. Writes inside an undo step
// must not cost more for the older steps kept beside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/object.h>
#include <tq/testing/fresh_base.h>

namespace {

using namespace tq;

class BRec : public d_Object {
  TQ_STORED_CLASS(BRec)
 public:
  explicit BRec(d_Database* db) : d_Object(db) {}
  std::int32_t value = 0;
  void Load() override { db_->ReadRecord(this, Oid(), 9, 1, &value, sizeof value); }
};
TQ_DEFINE_STORED_CLASS(BRec, d_Object, 1)

class BDb : public d_Database {
 public:
  const ClassInfo* ClassOfIndex(std::uint8_t code) const override { return code == 1 ? &BRec::StaticClass() : nullptr; }
};

// A base of n records, optionally with every record loaded as a shared instance.
struct Base {
  testing::TempDir dir{"tqbench"};
  BDb db;
  std::vector<TOID> ids;
  std::vector<d_Object*> held;

  Base(std::int64_t n, bool dependence) {
    testing::OpenFreshBase(db, dir / "b.tqb");
    for (std::int64_t i = 0; i < n; ++i) {
      auto v = std::int32_t(i);
      ids.push_back(db.CreateRecord(nullptr, NullOid, &v, 9, 1, sizeof v));
    }
    if (dependence) {
      db.SetDependence(true);
      for (TOID id : ids) held.push_back(db.FetchObject(id));
    }
  }
  ~Base() {
    for (d_Object* o : held) d_Object::Release(o);
    db.CloseFile(false);
  }
};

enum class Around { Nothing, Drop, Keep };

// Args: records in the base, object space on (1) or off (0), changes per level.
void Run(benchmark::State& state, Around around) {
  Base base(state.range(0), state.range(1) != 0);
  auto k = int(state.range(2));
  std::size_t n = base.ids.size();
  std::uint64_t round = 0;
  for (auto _ : state) {
    if (around != Around::Nothing) base.db.Levels().Open();
    for (int i = 0; i < k; ++i) {
      TOID id = base.ids[(round * 7919 + std::uint64_t(i) * 104729) % n];
      auto v = std::int32_t(round + i);
      base.db.WriteRecord(nullptr, id, 9, 1, sizeof v, &v);
    }
    if (around == Around::Keep) base.db.Levels().Save();
    if (around == Around::Drop) base.db.Levels().Drop();
    ++round;
  }
  state.counters["records"] = double(n);
  state.counters["changes"] = k;
}

// The same k writes with no level around them: what the changes alone cost in that base.
void BM_WritesOnly(benchmark::State& state) { Run(state, Around::Nothing); }
void BM_LevelDrop(benchmark::State& state) { Run(state, Around::Drop); }
void BM_LevelKeep(benchmark::State& state) { Run(state, Around::Keep); }

// Ten writes inside the current undo step while the windows keep s older steps: the cost of a
// write must not grow with s. Args: s.
void BM_WritesInStep(benchmark::State& state) {
  Base base(1000, false);
  for (std::int64_t s = 0; s <= state.range(0); ++s) base.db.Levels().NextUndo(kernel::Owner(s + 1));
  std::uint64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      TOID id = base.ids[(round * 7919 + std::uint64_t(i) * 104729) % base.ids.size()];
      auto v = std::int32_t(round + i);
      base.db.WriteRecord(nullptr, id, 9, 1, sizeof v, &v);
    }
    ++round;
  }
  state.counters["steps"] = double(state.range(0));
}
BENCHMARK(BM_WritesInStep)->Arg(0)->Arg(1000)->Arg(10000);

// A step of k writes, then its undo. Args: records in the base, object space on (1) or off (0), k.
void BM_ExecUndo(benchmark::State& state) {
  Base base(state.range(0), state.range(1) != 0);
  auto k = int(state.range(2));
  std::size_t n = base.ids.size();
  std::uint64_t round = 0;
  for (auto _ : state) {
    base.db.Levels().NextUndo(1);
    for (int i = 0; i < k; ++i) {
      TOID id = base.ids[(round * 7919 + std::uint64_t(i) * 104729) % n];
      auto v = std::int32_t(round + i);
      base.db.WriteRecord(nullptr, id, 9, 1, sizeof v, &v);
    }
    base.db.Levels().ExecUndo(1);
    ++round;
  }
  state.counters["records"] = double(n);
  state.counters["changes"] = k;
}
BENCHMARK(BM_ExecUndo)
    ->Args({1000, 0, 10})
    ->Args({1000, 1, 10})
    ->Args({100000, 1, 10})
    ->Args({1000000, 0, 10})
    ->Args({1000000, 1, 10})
    ->Unit(benchmark::kMicrosecond);

// Ten writes inside a level, dropped, while the undo history keeps h entries in 100 older steps.
// Args: h.
void BM_LevelDropWithHistory(benchmark::State& state) {
  auto h = std::size_t(state.range(0));
  Base base(std::int64_t(std::max<std::size_t>(h, 1000)), false);
  for (std::size_t s = 0; s < 100; ++s) {
    base.db.Levels().NextUndo(kernel::Owner(1 + s % 2));
    for (std::size_t i = s * h / 100; i < (s + 1) * h / 100; ++i) {
      auto v = std::int32_t(i);
      base.db.WriteRecord(nullptr, base.ids[i], 9, 1, sizeof v, &v);
    }
  }
  base.db.Levels().NextUndo(3);
  std::uint64_t round = 0;
  for (auto _ : state) {
    base.db.Levels().Open();
    for (int i = 0; i < 10; ++i) {
      TOID id = base.ids[(round * 7919 + std::uint64_t(i) * 104729) % base.ids.size()];
      auto v = std::int32_t(round + i);
      base.db.WriteRecord(nullptr, id, 9, 1, sizeof v, &v);
    }
    base.db.Levels().Drop();
    ++round;
  }
  state.counters["history"] = double(h);
}
BENCHMARK(BM_LevelDropWithHistory)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

void Cases(benchmark::internal::Benchmark* b) {
  for (int space : {0, 1})
    for (int records : {1000, 100000}) b->Args({records, space, 10});
  b->Args({1000, 0, 100})->Args({100000, 0, 100});
  b->Args({1000, 1, 0})->Args({100000, 1, 0});  // the level alone
}
BENCHMARK(BM_WritesOnly)->Apply(Cases);
BENCHMARK(BM_LevelDrop)->Apply(Cases);
BENCHMARK(BM_LevelKeep)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
