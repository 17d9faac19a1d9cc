// The OQL processor: selections over a schema variable's list of 10^3 to 10^6 user objects (a
// comparison, a LIKE with OR, no condition), beside SQLite running the same selections over a table
// of the same rows and a plain loop that walks the same list, reads each record and tests the same
// field (the baselines, in the same run). The worst realistic cases add a structure result with
// DISTINCT and the list's own condition selection. Items are objects walked, so the rates compare
// per object.
#include <tq/lang/oql_processor.h>

#include "query_base.h"

namespace tq {
namespace {

using bench::QueryBase;

// One class Node, and the schema variable R of its objects.
struct OqlBase : QueryBase {
  explicit OqlBase(int count) : QueryBase(count) {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    list = l->Oid();
    db.Roots().Add("R", list);
    {
      Owned<TPRJ> prj = AddProject();
      Owned<TTDF> t = AddNodeClass(*prj, "Node");
      Owned<TVDF> v = MakeOwned<TVDF>(&db);
      v->Name()->SetValue("R");
      v->Listing = 1;
      v->TypeCode = 19;
      v->Selector = 9;
      v->TypeArg = static_cast<std::uint32_t>(t->Oid());
      v->Insert();
      prj->Variables()->Append(v.get());
    }
    Fill(*l, [](int) { return std::uint8_t{1}; });
  }
};

OqlBase& Base(const benchmark::State& state) { return bench::SharedBase<OqlBase>(static_cast<int>(state.range(0))); }

void Oql(benchmark::State& state, const char* text) {
  OqlBase& b = Base(state);
  bench::TimeQuery(state, b.count, [&] {
    TtqbOQLprocessor p(&b.db);
    return p.Execute(nullptr, text)->Cardinality();
  });
}

void Sqlite(benchmark::State& state, const char* text) {
  bench::TimeSqlite(
      state, [](int) { return 1; }, text);
}

void BM_PlainLoop_WhereN(benchmark::State& state) { bench::PlainLoopWhereN(state, Base(state)); }
void BM_Sqlite_WhereN(benchmark::State& state) { Sqlite(state, "SELECT id FROM R WHERE n > 90"); }
void BM_Sqlite_WhereLikeOrN(benchmark::State& state) {
  Sqlite(state, "SELECT id FROM R WHERE Name LIKE 'k1%' OR n > 90");
}
void BM_Sqlite_NoCondition(benchmark::State& state) { Sqlite(state, "SELECT id FROM R"); }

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
  OqlBase& b = Base(state);
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  l->SetElementType(kinds::UserObject, 1);
  bench::TimeQuery(state, b.count, [&] {
    Owned<d_Collection> result;
    l->Query("n > 90", result);
    return result->Cardinality();
  });
}

#define TQ_ROW TQ_QUERY_SIZES->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_PlainLoop_WhereN) TQ_ROW;
BENCHMARK(BM_Sqlite_WhereN) TQ_ROW;
BENCHMARK(BM_Oql_WhereN) TQ_ROW;
BENCHMARK(BM_Sqlite_WhereLikeOrN) TQ_ROW;
BENCHMARK(BM_Oql_WhereLikeOrN) TQ_ROW;
BENCHMARK(BM_Sqlite_NoCondition) TQ_ROW;
BENCHMARK(BM_Oql_NoCondition) TQ_ROW;
BENCHMARK(BM_Oql_DistinctStructure) TQ_ROW;
BENCHMARK(BM_ListQuery_WhereN) TQ_ROW;

}  // namespace
}  // namespace tq

#include "language_main.h"
