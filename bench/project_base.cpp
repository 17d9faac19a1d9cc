// The project base over projects of 10^2 and 10^3 classes (five variables each): the look-up of the
// last class by name and the name check of a free name (the worst cases: every class read), beside
// reading every class's name by its id, the baseline they cannot beat, in the same run; and making
// a hybrid class with its default chart and deleting it again.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/model/model.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>

namespace tq {
namespace {

// The scratch folder of the run, removed when the program ends.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqbench-project.XXXXXX").string();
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
  TtqlBase db;
  OwnElementsScope own{true};
  std::string last;

  explicit Project(int classes) {
    const std::string path = ScratchDir() + "/project" + std::to_string(classes) + ".tqb";
    WriteProjectTemplate(path);
    db.Open(path);
    for (int i = 0; i < classes; ++i) {
      Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
      last = "Class" + std::to_string(i);
      cls->SetNameText(last);
      cls->Update();
      for (int v = 0; v < 5; ++v) {
        Owned<TParameter> p = MakeOwned<TParameter>(&db);
        p->SetNameText("p" + std::to_string(v));
        p->Insert();
        cls->PL()->Append(p.get());
      }
      db.CL()->Append(cls.get());
    }
  }
};

Project& P(int classes) {
  // Kept past the end of main: the kernel's state may be gone by the time statics are destroyed;
  // the scratch folder (made first, so removed last) takes the files with it.
  ScratchDir();
  static auto* projects = new std::map<int, std::unique_ptr<Project>>;
  std::unique_ptr<Project>& p = (*projects)[classes];
  if (!p) p = std::make_unique<Project>(classes);
  return *p;
}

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
