// The OQL processor: a selection with a WHERE over a schema variable's list of 10^5 user objects,
// beside a plain loop that walks the same list, reads each record and tests the same field. The
// worst realistic cases add a LIKE over a text field, a structure result with DISTINCT, and the
// list's own condition selection. Items are objects walked, so the rates compare per object.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/list.h>
#include <tq/base/record_codec.h>
#include <tq/lang/oql_processor.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/schema_records.h>

namespace tq {
namespace {

constexpr int kObjects = 100000;

struct QueryBase {
  std::string dir;
  TSysTQBase db;
  TOID list = NullOid;
  std::int32_t offsetN = 0;
  std::uint32_t size = 0;

  QueryBase() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqbench.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
    kernel::CreateTQBase(dir + "/q.tqb");
    db.Open(dir + "/q.tqb");
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    list = l->Oid();
    db.AddName("R", list);
    {
      Owned<TPRJ> prj = MakeOwned<TPRJ>(&db);
      prj->Insert();
      kernel::SetTQBRootIndex(db.Handle1(), db.Handle2(), kernel::RootIndex::Project, prj->Oid());
      Owned<TTDF> t = MakeOwned<TTDF>(&db);
      t->Name()->SetValue("Node");
      t->Insert();
      for (auto [field, code] : {std::pair<const char*, std::uint8_t>{"n", 4}, {"Name", 11}}) {
        Owned<TFDF> d = MakeOwned<TFDF>(&db);
        d->Name()->SetValue(field);
        d->TypeCode = code;
        d->TypeArg = 16;
        d->Insert();
        t->Fields()->Append(d.get());
      }
      prj->Classes()->Append(t.get());
      Owned<TVDF> v = MakeOwned<TVDF>(&db);
      v->Name()->SetValue("R");
      v->Listing = 1;
      v->TypeCode = 19;
      v->Selector = 9;
      v->TypeArg = static_cast<std::uint32_t>(t->Oid());
      v->Insert();
      prj->Variables()->Append(v.get());
    }
    TtqbClass* c = db.GetProject()->Class(1);
    offsetN = c->Attr(1)->Offset;
    size = c->RecordSize;
    Owned<d_Object> o = MakeOwned<d_Object>(&db);
    std::vector<std::uint8_t> rec(size, 0);
    for (int i = 0; i < kObjects; ++i) {
      c->Attr(1)->WriteValue(rec, Variant(std::int32_t{i % 100}));
      c->Attr(2)->WriteValue(rec, Variant("k" + std::to_string(i % 37)));
      o->SetOid(db.CreateRecord(nullptr, NullOid, rec.data(), kinds::UserObject, 1, size));
      l->Append(o.get());
    }
  }
  ~QueryBase() {
    db.CloseBase(false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

QueryBase*& BasePtr() {
  static QueryBase* base = nullptr;
  return base;
}

// Made on first use and closed, with its scratch folder removed, when the program ends.
QueryBase& Base() {
  if (BasePtr() == nullptr) {
    BasePtr() = new QueryBase;
    std::atexit([] {
      delete BasePtr();
      BasePtr() = nullptr;
    });
  }
  return *BasePtr();
}

void Oql(benchmark::State& state, const char* text) {
  QueryBase& b = Base();
  std::int32_t found = 0;
  for (auto _ : state) {
    TtqbOQLprocessor p(&b.db);
    found = p.Execute(nullptr, text)->Cardinality();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The baseline: the same walk and test by hand (the selected identifiers kept, nothing loaded).
void BM_PlainLoop_WhereN(benchmark::State& state) {
  QueryBase& b = Base();
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  std::vector<std::uint8_t> rec(b.size);
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<TOID> ids;
    l->First();
    while (!l->AtEnd()) {
      TOID id = l->NextOID();
      b.db.ReadRecord(nullptr, id, kinds::UserObject, b.db.GetClassIndex(id), rec.data(), b.size);
      if (GetLE<std::int32_t>(rec.data() + b.offsetN - 1) > 90) ids.push_back(id);
    }
    found = ids.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_Oql_WhereN(benchmark::State& state) { Oql(state, "select x from x in R where x.n > 90;"); }
void BM_Oql_WhereLikeOrN(benchmark::State& state) {
  Oql(state, "select x from x in R where like(x.Name, \"k1%\") or x.n > 90;");
}
void BM_Oql_DistinctStructure(benchmark::State& state) {
  Oql(state, "select distinct (x.Name, x.n) from x in R where x.n > 90;");
}
void BM_Oql_NoCondition(benchmark::State& state) { Oql(state, "select x from x in R;"); }

// The list's own condition selection over the same objects.
void BM_ListQuery_WhereN(benchmark::State& state) {
  QueryBase& b = Base();
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  l->SetElementType(kinds::UserObject, 1);
  std::int32_t found = 0;
  for (auto _ : state) {
    Owned<d_Collection> result;
    l->Query("n > 90", result);
    found = result->Cardinality();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_PlainLoop_WhereN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Oql_WhereN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Oql_WhereLikeOrN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Oql_DistinctStructure)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Oql_NoCondition)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ListQuery_WhereN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

#include "language_main.h"
