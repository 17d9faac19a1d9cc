// Queries over a project base whose schema records describe the project schema, over projects of
// 10^2 and 10^3 classes (five parameters each): building the schema model of the base (every SQL
// processor builds its own), the SQL query of a re-bound parameter run from its class, and the OQL
// name check over CL of the last class; beside the plain walks that read the same names through the
// stored objects, the baselines, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/lang/schema_model.h>
#include <tq/lang/sql_processor.h>
#include <tq/model/model.h>

namespace tq {
namespace {

struct Scratch {
  std::string dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqbench-queries.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

struct Project {
  TTQP db;
  OwnElementsScope own{true};
  std::string last;
  Owned<TActiveDynObjectClass> lastClass;

  explicit Project(int classes) {
    const std::string path = ScratchDir() + "/project" + std::to_string(classes) + ".tqb";
    WriteProjectTemplate(path);
    db.Open(path);
    for (int i = 0; i < classes; ++i) {
      Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&db);
      last = "Class" + std::to_string(i);
      cls->SetNameText(last);
      cls->Insert();
      for (int v = 0; v < 5; ++v) {
        Owned<TParameter> p = MakeOwned<TParameter>(&db);
        p->SetNameText("p" + std::to_string(v));
        p->Insert();
        cls->PL()->Append(p.get());
      }
      db.CL()->Append(cls.get());
      lastClass = std::move(cls);
    }
  }
};

Project& P(int classes) {
  ScratchDir();
  static auto* projects = new std::map<int, std::unique_ptr<Project>>;
  std::unique_ptr<Project>& p = (*projects)[classes];
  if (!p) p = std::make_unique<Project>(classes);
  return *p;
}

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
