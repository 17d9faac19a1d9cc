// The SQL processor: a selection with a WHERE over a root list of 10^5 user objects, beside a plain
// loop that walks the same list, reads each record and tests the same field. The worst realistic
// case adds a LIKE over a text field and a list of mixed classes whose elements the class test
// passes or skips. Items are objects walked, so the rates compare per object.
#include <tq/lang/sql_processor.h>

#include "query_base.h"

namespace tq {
namespace {

using bench::QueryBase;

// The class TBase and TBChart derived from it; every third object of the list is a TBChart.
struct SqlBase : QueryBase {
  SqlBase() {
    {
      Owned<TPRJ> prj = AddProject();
      Owned<TTDF> base = AddNodeClass(*prj, "TBase");
      AddNodeClass(*prj, "TBChart", base->Oid());
    }
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    Fill(*l, [](int i) { return static_cast<std::uint8_t>(i % 3 == 0 ? 2 : 1); });
    list = l->Oid();
    db.AddName("R", list);
  }
};

SqlBase& Base() { return bench::SharedBase<SqlBase>(); }

void Sql(benchmark::State& state, const char* text) {
  SqlBase& b = Base();
  bench::TimeQuery(state, [&] {
    TtqbSQLprocessor p(&b.db);
    return p.Execute(nullptr, text).size();
  });
}

void BM_PlainLoop_WhereN(benchmark::State& state) { bench::PlainLoopWhereN(state, Base()); }

void BM_Sql_WhereN(benchmark::State& state) { Sql(state, "select TBase from R where n > 90"); }
void BM_Sql_WhereLikeDerived(benchmark::State& state) {
  Sql(state, "select TBChart from R where like(Name, 'k1%') or (n > 90)");
}
void BM_Sql_NoCondition(benchmark::State& state) { Sql(state, "select TBase from R"); }

BENCHMARK(BM_PlainLoop_WhereN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sql_WhereN)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sql_WhereLikeDerived)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sql_NoCondition)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

#include "language_main.h"
