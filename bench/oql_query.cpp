// The OQL processor: a selection with a WHERE over a schema variable's list of 10^5 user objects,
// beside a plain loop that walks the same list, reads each record and tests the same field. The
// worst realistic cases add a LIKE over a text field, a structure result with DISTINCT, and the
// list's own condition selection. Items are objects walked, so the rates compare per object.
#include <tq/lang/oql_processor.h>

#include "query_base.h"

namespace tq {
namespace {

using bench::QueryBase;

// One class Node, and the schema variable R of its objects.
struct OqlBase : QueryBase {
  OqlBase() {
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    list = l->Oid();
    db.AddName("R", list);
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

OqlBase& Base() { return bench::SharedBase<OqlBase>(); }

void Oql(benchmark::State& state, const char* text) {
  OqlBase& b = Base();
  bench::TimeQuery(state, [&] {
    TtqbOQLprocessor p(&b.db);
    return p.Execute(nullptr, text)->Cardinality();
  });
}

void BM_PlainLoop_WhereN(benchmark::State& state) { bench::PlainLoopWhereN(state, Base()); }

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
  OqlBase& b = Base();
  Owned<d_List> l = MakeOwned<d_List>(&b.db);
  l->SetOid(b.list);
  l->Load();
  l->SetElementType(kinds::UserObject, 1);
  bench::TimeQuery(state, [&] {
    Owned<d_Collection> result;
    l->Query("n > 90", result);
    return result->Cardinality();
  });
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
