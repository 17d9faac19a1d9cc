// The SQL processor: selections over a root list of 10^3 to 10^6 user objects (a comparison, a LIKE
// with OR over a list of mixed classes whose elements the class test passes or skips, no
// condition), beside SQLite running the same selections over a table of the same rows and a plain
// loop that walks the same list, reads each record and tests the same field (the baselines, in the
// same run). Items are objects walked, so the rates compare per object.
#include <tq/lang/sql_processor.h>

#include "query_base.h"

namespace tq {
namespace {

using bench::QueryBase;

// The class TBase and TBChart derived from it; every third object of the list is a TBChart.
std::uint8_t ClassOf(int i) { return static_cast<std::uint8_t>(i % 3 == 0 ? 2 : 1); }

struct SqlBase : QueryBase {
  explicit SqlBase(int count) : QueryBase(count) {
    {
      Owned<TPRJ> prj = AddProject();
      Owned<TTDF> base = AddNodeClass(*prj, "TBase");
      AddNodeClass(*prj, "TBChart", base->Oid());
    }
    Owned<d_List> l = MakeOwned<d_List>(&db);
    l->Insert();
    Fill(*l, ClassOf);
    list = l->Oid();
    db.Roots().Add("R", list);
  }
};

SqlBase& Base(const benchmark::State& state) { return bench::SharedBase<SqlBase>(static_cast<int>(state.range(0))); }

void Sql(benchmark::State& state, const char* text) {
  SqlBase& b = Base(state);
  bench::TimeQuery(state, b.count, [&] {
    TtqbSQLprocessor p(&b.db);
    return p.Execute(nullptr, text).size();
  });
}

void Sqlite(benchmark::State& state, const char* text) {
  bench::TimeSqlite(
      state, [](int i) { return static_cast<int>(ClassOf(i)); }, text);
}

void BM_PlainLoop_WhereN(benchmark::State& state) { bench::PlainLoopWhereN(state, Base(state)); }
void BM_Sqlite_WhereN(benchmark::State& state) { Sqlite(state, "SELECT id FROM R WHERE n > 90"); }
void BM_Sqlite_WhereLikeDerived(benchmark::State& state) {
  Sqlite(state, "SELECT id FROM R WHERE cls = 2 AND (Name LIKE 'k1%' OR n > 90)");
}
void BM_Sqlite_NoCondition(benchmark::State& state) { Sqlite(state, "SELECT id FROM R"); }

void BM_Sql_WhereN(benchmark::State& state) { Sql(state, "select TBase from R where n > 90"); }
void BM_Sql_WhereLikeDerived(benchmark::State& state) {
  Sql(state, "select TBChart from R where like(Name, 'k1%') or (n > 90)");
}
void BM_Sql_NoCondition(benchmark::State& state) { Sql(state, "select TBase from R"); }

#define TQ_ROW TQ_QUERY_SIZES->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_PlainLoop_WhereN) TQ_ROW;
BENCHMARK(BM_Sqlite_WhereN) TQ_ROW;
BENCHMARK(BM_Sql_WhereN) TQ_ROW;
BENCHMARK(BM_Sqlite_WhereLikeDerived) TQ_ROW;
BENCHMARK(BM_Sql_WhereLikeDerived) TQ_ROW;
BENCHMARK(BM_Sqlite_NoCondition) TQ_ROW;
BENCHMARK(BM_Sql_NoCondition) TQ_ROW;

}  // namespace
}  // namespace tq

#include "language_main.h"
