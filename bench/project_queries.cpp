// Queries over a project base whose schema records describe the project schema, over projects of
// 10^2 and 10^3 classes (five parameters each): building the schema model of the base (every SQL
// processor builds its own), the SQL query of a re-bound parameter run from its class, and the OQL
// name check over CL of the last class; beside the plain walks that read the same names through the
// stored objects, the baselines, in the same run.
#include <benchmark/benchmark.h>
#include <string>

#include <tq/base/list.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/sql_processor.h>
#include <tq/model/model.h>

#include "kept_projects.h"

namespace tq {
namespace {

struct Project {
  TTQP db;
  OwnElementsScope own{true};
  std::string last;
  Owned<TActiveDynObjectClass> lastClass;

  Project(const std::string& path, int classes) {
    WriteProjectTemplate(path);
    db.Open(path);
    for (int i = 0; i < classes; ++i) {
      Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&db);
      last = "Class" + std::to_string(i);
      cls->SetNameText(last);
      cls->Insert();
      bench::AppendParameters(&db, *cls, 5);
      db.CL()->Append(cls.get());
      lastClass = std::move(cls);
    }
  }
};

Project& P(int classes) { return bench::KeptProject<Project>("tqbench-queries", classes); }

// The names of a list's elements read one by one until name: what a query must do at the least.
TOID WalkByName(d_Database& db, d_List* list, const std::string& name) {
  for (std::int32_t i = 1; i <= list->Count(); ++i) {
    const TOID id = list->GetOIDAt(i);
    if (FetchSchemaAs<TNamedObject>(&db, id)->NameText() == name) return id;
  }
  return NullOid;
}

void BM_SchemaModelOfTheBase(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TtqbProject model(&p.db);
    benchmark::DoNotOptimize(model.ClassCount());
  }
}

void BM_ParameterByListWalkBaseline(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(WalkByName(p.db, p.lastClass->PL(), "p4"));
}

void BM_ParameterBySqlFromItsClass(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        SqlExternalQuery::Instance().Execute(p.db, p.lastClass.get(), "select TVariable from PL where Name='p4';"));
}

void BM_ClassByListWalkBaseline(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(WalkByName(p.db, p.db.CL(), p.last));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ClassByOqlNameCheck(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  const std::string text = "select c.Name from CL.c where c.Name=\"" + p.last + "\";";
  for (auto _ : state) {
    Owned<d_Object> rows = Own(p.db.ExecOQL(text));
    benchmark::DoNotOptimize(rows.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SchemaModelOfTheBase)->Arg(100);
BENCHMARK(BM_ParameterByListWalkBaseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_ParameterBySqlFromItsClass)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClassByListWalkBaseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_ClassByOqlNameCheck)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace tq

#include "language_main.h"
