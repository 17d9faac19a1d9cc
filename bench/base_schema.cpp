// The schema model of a base: building it from the schema records (a flat schema, and the worst
// realistic case of one long inheritance chain, where every class repeats its ancestors' attributes),
// beside a plain walk that only loads the same records; and reading every attribute of a typed user
// object, beside reading the same fields from the raw record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/record_codec.h>
#include <tq/base/user_object.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/schema_records.h>
#include <tq/testing/fresh_base.h>

namespace tq {
namespace {

constexpr int kFields = 8;

// A base with classes of kFields attributes each (codes 4, 7, 11 and 5 in turn); chained: each
// class derives from the one before.
struct SchemaBase {
  testing::TempDir dir{"tqbench"};
  TSysTQBase db;
  Owned<TPRJ> prj;
  SchemaBase(int classes, bool chained) {
    testing::OpenFreshBase(db, dir / "s.tqb");
    prj = MakeOwned<TPRJ>(&db);
    prj->Insert();
    kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, prj->Oid());
    TOID super = NullOid;
    static const std::uint8_t codes[] = {4, 7, 11, 5};
    for (int c = 0; c < classes; ++c) {
      Owned<TTDF> t = MakeOwned<TTDF>(&db);
      t->Name()->SetValue("C" + std::to_string(c));
      t->Superclass = chained ? super : NullOid;
      t->Insert();
      for (int f = 0; f < kFields; ++f) {
        Owned<TFDF> d = MakeOwned<TFDF>(&db);
        d->Name()->SetValue("a" + std::to_string(c) + "_" + std::to_string(f));
        d->TypeCode = codes[f % 4];
        d->TypeArg = 16;
        d->Insert();
        t->Fields()->Append(d.get());
      }
      prj->Classes()->Append(t.get());
      super = t->Oid();
    }
  }
  ~SchemaBase() {
    prj.reset();
    db.CloseBase(false);
  }
};

void BuildModel(benchmark::State& state, bool chained) {
  SchemaBase base(static_cast<int>(state.range(0)), chained);
  for (auto _ : state) {
    TtqbProject model(&base.db);
    benchmark::DoNotOptimize(model.ClassCount());
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

// The baseline: every class and field record loaded once, nothing laid out.
void WalkRecords(benchmark::State& state) {
  SchemaBase base(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    Owned<TPRJ> prj = MakeOwned<TPRJ>(&base.db);
    prj->SetOid(base.db.GetProjectOid());
    prj->Load();
    Owned<TTDF> t = MakeOwned<TTDF>(&base.db);
    Owned<TFDF> f = MakeOwned<TFDF>(&base.db);
    prj->Classes()->First();
    while (!prj->Classes()->AtEnd()) {
      t->Clear();
      t->SetOid(prj->Classes()->NextOID());
      t->Load();
      t->Fields()->First();
      while (!t->Fields()->AtEnd()) {
        f->Clear();
        f->SetOid(t->Fields()->NextOID());
        f->Load();
      }
    }
    benchmark::DoNotOptimize(t->Oid());
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

void BM_WalkSchemaRecords(benchmark::State& state) { WalkRecords(state); }
void BM_BuildModelFlat(benchmark::State& state) { BuildModel(state, false); }
void BM_BuildModelChained(benchmark::State& state) { BuildModel(state, true); }
BENCHMARK(BM_WalkSchemaRecords)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildModelFlat)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildModelChained)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

// One stored user object of the last class of a chain of 4 (32 attributes).
struct UserObjectBase : SchemaBase {
  TOID id = NullOid;
  std::vector<std::uint8_t> record;
  UserObjectBase() : SchemaBase(4, true) {
    TtqbProject* m = db.GetProject();
    record.assign(m->Class(4)->RecordSize, 0);
    for (std::int32_t p = 1; p <= m->Class(4)->AttrCount(); ++p)
      m->Class(4)->Attr(p)->WriteValue(record, std::int32_t{p});
    id = db.CreateRecord(nullptr, NullOid, record.data(), kinds::UserObject, 4,
                         static_cast<std::uint32_t>(record.size()));
  }
};

void BM_TypedObjectAllAttributes(benchmark::State& state) {
  UserObjectBase base;
  Owned<s_user_d_Object> u = MakeOwned<s_user_d_Object>(&base.db);
  u->SetType(kinds::UserObject, 4);
  for (auto _ : state) {
    u->LoadById(base.id);
    for (std::int32_t p = 1; p <= u->AttrCount(); ++p) benchmark::DoNotOptimize(u->GetAttrValue(p));
  }
  state.counters["attrs"] = u->AttrCount();
}

// The baseline: the same record read and its 32 fields decoded by hand.
void BM_RawRecordAllFields(benchmark::State& state) {
  UserObjectBase base;
  TtqbProject* m = base.db.GetProject();
  std::vector<std::pair<std::int32_t, std::uint8_t>> layout;
  for (std::int32_t p = 1; p <= m->Class(4)->AttrCount(); ++p)
    layout.emplace_back(m->Class(4)->Attr(p)->Offset, m->Class(4)->Attr(p)->TypeCode);
  std::vector<std::uint8_t> buf(base.record.size());
  for (auto _ : state) {
    base.db.ReadRecord(nullptr, base.id, kinds::UserObject, 4, buf.data(), static_cast<std::uint32_t>(buf.size()));
    for (auto [offset, code] : layout) {
      const std::uint8_t* p = buf.data() + offset - 1;
      switch (code) {
        case 4: benchmark::DoNotOptimize(GetLE<std::int32_t>(p)); break;
        case 7: benchmark::DoNotOptimize(GetLE<double>(p)); break;
        case 11: benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(p) + 1, p[0])); break;
        default: benchmark::DoNotOptimize(p[0] != 0); break;
      }
    }
  }
  state.counters["attrs"] = static_cast<double>(layout.size());
}
BENCHMARK(BM_TypedObjectAllAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRecordAllFields)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tq

#include "language_main.h"
