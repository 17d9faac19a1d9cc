// Loading, updating and releasing small stored objects through the database object, beside the
// raw kernel calls for the same records, with the object space off and on. The counters give the
// time per object; the protocol's cost should stay within a small factor of the kernel's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/object.h>
#include <tq/testing/fresh_base.h>

namespace tq {
namespace {

// A small stored user object with a fixed 16-byte record.
class SmallRec : public d_Object {
  TQ_STORED_CLASS(SmallRec)
 public:
  using d_Object::d_Object;
  std::int32_t a = 0, b = 0;
  double c = 0;
  void Load() override {
    std::uint8_t buf[16];
    if (!db_->ReadRecord(this, Oid(), kinds::UserObject, 1, buf, sizeof buf)) throw Exception("no record");
    std::memcpy(&a, buf, 4);
    std::memcpy(&b, buf + 4, 4);
    std::memcpy(&c, buf + 8, 8);
  }
  void Update() override {
    std::uint8_t buf[16];
    std::memcpy(buf, &a, 4);
    std::memcpy(buf + 4, &b, 4);
    std::memcpy(buf + 8, &c, 8);
    db_->WriteRecord(this, Oid(), kinds::UserObject, 1, sizeof buf, buf);
  }
};
TQ_DEFINE_STORED_CLASS(SmallRec, d_Object, 1)

constexpr int kObjects = 100000;

// One base of kObjects records, made once for the whole program.
struct Fixture {
  testing::TempDir dir{"tqbench"};
  std::string path = dir / "bench.tqb";
  d_Database db;
  std::vector<TOID> ids;
  Fixture() {
    testing::OpenFreshBase(db, path);
    std::uint8_t buf[16] = {};
    ids.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      std::memcpy(buf, &i, 4);
      ids.push_back(db.CreateRecord(nullptr, NullOid, buf, kinds::UserObject, 1, sizeof buf));
    }
    db.Save();
  }
  ~Fixture() { db.CloseFile(false); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

#define TQ_SIZES \
  ->Arg(1000)->Arg(10000)->Arg(kObjects)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

void PerObject(benchmark::State& state, std::int64_t objects = kObjects) {
  state.SetItemsProcessed(state.iterations() * objects);
  state.counters["ns/object"] = benchmark::Counter(double(state.iterations()) * double(objects),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The first n identifiers of the base (n from the benchmark's argument).
std::span<const TOID> FirstIds(const benchmark::State& state) {
  return std::span<const TOID>(F().ids).first(static_cast<std::size_t>(state.range(0)));
}

// Read, change and write each record with the kernel's own calls.
void BM_RawKernel_LoadUpdate(benchmark::State& state) {
  Fixture& f = F();
  std::int32_t h1 = f.db.Handle1(), h2 = f.db.Handle2();
  std::uint8_t buf[16];
  for (auto _ : state) {
    for (TOID id : FirstIds(state)) {
      kernel::ReadTQBObj(h1, h2, id, kinds::UserObject, 1, buf, sizeof buf);
      buf[4]++;
      kernel::WriteTQBObj(h1, h2, id, kinds::UserObject, 1, sizeof buf, buf);
    }
    benchmark::DoNotOptimize(buf);
  }
  PerObject(state, state.range(0));
}
BENCHMARK(BM_RawKernel_LoadUpdate) TQ_SIZES;

// The same through the protocol: fetch as the class, change, Update, Release.
void BM_Protocol_LoadUpdateRelease(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    for (TOID id : FirstIds(state)) {
      Owned<SmallRec> r = f.db.FetchOwnedAs<SmallRec>(id);
      r->b++;
      r->Update();
    }
  }
  PerObject(state, state.range(0));
}
BENCHMARK(BM_Protocol_LoadUpdateRelease) TQ_SIZES;

// The same with the object space on (the project base's mode): each object is the shared instance
// of its record, and a write tells the other holders. Against the raw kernel's read and write.
void BM_Protocol_LoadUpdateRelease_Space(benchmark::State& state) {
  Fixture& f = F();
  f.db.SetDependence(true);
  for (auto _ : state) {
    for (TOID id : FirstIds(state)) {
      Owned<SmallRec> r = f.db.FetchOwnedAs<SmallRec>(id);
      r->b++;
      r->Update();
    }
  }
  f.db.SetDependence(false);
  PerObject(state, state.range(0));
}
BENCHMARK(BM_Protocol_LoadUpdateRelease_Space) TQ_SIZES;

// Reading alone.
void BM_RawKernel_Load(benchmark::State& state) {
  Fixture& f = F();
  std::int32_t h1 = f.db.Handle1(), h2 = f.db.Handle2();
  std::uint8_t buf[16];
  for (auto _ : state) {
    for (TOID id : f.ids) kernel::ReadTQBObj(h1, h2, id, kinds::UserObject, 1, buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
  }
  PerObject(state);
}
BENCHMARK(BM_RawKernel_Load)->Unit(benchmark::kMillisecond);

// Loading by kind through the class factory (ClassOfOid, the virtual constructor, Load, Release).
void BM_Protocol_LoadRelease(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    for (TOID id : f.ids) {
      Owned<SmallRec> r = f.db.FetchOwnedAs<SmallRec>(id);
      benchmark::DoNotOptimize(r->a);
    }
  }
  PerObject(state);
}
BENCHMARK(BM_Protocol_LoadRelease)->Unit(benchmark::kMillisecond);

// Making and releasing an object, bound to the database (chained to it, so that destroying the
// database can detach it) against the same object made without one: the cost of that chain.
void BM_Object_MakeRelease(benchmark::State& state) {
  Fixture& f = F();
  d_Database* db = state.range(0) != 0 ? &f.db : nullptr;
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      Owned<SmallRec> r = MakeOwned<SmallRec>(db);
      benchmark::DoNotOptimize(r.get());
    }
  }
  PerObject(state);
}
BENCHMARK(BM_Object_MakeRelease)->ArgName("bound")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
