// The project base over projects of 10^2 and 10^3 classes (five variables each): the look-up of the
// last class by name and the name check of a free name (the worst cases: every class read), beside
// reading every class's name by its id, the baseline they cannot beat, in the same run; and making
// a hybrid class with its default chart and deleting it again.
#include <benchmark/benchmark.h>
#include <string>

#include <tq/base/list.h>
#include <tq/model/model.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

#include "kept_projects.h"

namespace tq {
namespace {

struct Project {
  TtqlBase db;
  OwnElementsScope own{true};
  std::string last;

  Project(const std::string& path, int classes) {
    WriteProjectTemplate(path);
    db.Open(path);
    for (int i = 0; i < classes; ++i) {
      Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
      last = "Class" + std::to_string(i);
      cls->SetNameText(last);
      cls->Update();
      bench::AppendParameters(&db, *cls, 5);
      db.CL()->Append(cls.get());
    }
  }
};

Project& P(int classes) { return bench::KeptProject<Project>("tqbench-project", classes); }

void BM_ReadEveryClassNameBaseline(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t length = 0;
    for (std::int32_t i = 1; i <= p.db.CL()->Count(); ++i)
      length += FetchSchemaAs<TNamedObject>(&p.db, p.db.CL()->GetOIDAt(i))->NameText().size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindClassOidOfTheLast(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(p.db.FindClassOid(p.last));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CheckNewElementNameFree(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(p.db.CheckNewElementName("Free"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NewHybridClassAndDelete(benchmark::State& state) {
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Owned<TideADOClass> cls = TideADOClass::NewClassWithChart(&p.db, true);
    cls->Delete();
  }
}

BENCHMARK(BM_ReadEveryClassNameBaseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_FindClassOidOfTheLast)->Arg(100)->Arg(1000);
BENCHMARK(BM_CheckNewElementNameFree)->Arg(100)->Arg(1000);
BENCHMARK(BM_NewHybridClassAndDelete)->Arg(1000);

}  // namespace
}  // namespace tq

#include "language_main.h"
