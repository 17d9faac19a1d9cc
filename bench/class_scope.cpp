// The class scope of a composite class with 10, 100 and 1000 instances of one device class (four
// ports and a signal port of two parameters, so 1 + 4 + 1 + 2 = 7 compound names per instance):
// building the scope, and the worst compound-name look-up (the last instance's signal parameter),
// beside listing the class's instances alone (the baseline, in the same run). Building should grow
// like the baseline, one instance and its class per instance; the look-up with the logarithm of the
// names held.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/class_varproc.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>

#include "scratch_project.h"

namespace tq {
namespace {

struct Project {
  bench::ScratchFolder scratch{"tqbench-classscope"};
  TTQP db;
  std::map<int, TOID> classes;
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};

  Project() {
    bench::OpenNewProject(db, scratch);
    Owned<TActiveDynObjectClass> device = NewClass("D", "CEGO");
    {
      TideVarProc scope(&db);
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TInput::StaticClass(),
                                                         {"a, b : double;", "s : signal(p: double; q: integer);"}))
        device->IL()->Append(v);
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TOutput::StaticClass(), {"y, z : double;"}))
        device->OL()->Append(v);
    }
    for (int n : {10, 100, 1000}) {
      Owned<TActiveDynObjectClass> cls = NewClass("C" + std::to_string(n), "CCGI");
      for (int i = 0; i < n; ++i) {
        Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
        inst->SetNameText("i" + std::to_string(i));
        inst->ClassRef()->SetTarget(device->Oid());
        inst->Insert();
        cls->Structure()->Instances()->Append(inst.get());
      }
      classes[n] = cls->Oid();
    }
  }
  Owned<TActiveDynObjectClass> NewClass(const std::string& name, const std::string& options) {
    Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&db);
    cls->SetNameText(name);
    cls->SetKindCode(options);
    cls->Insert();
    return cls;
  }
};

Project& P() {
  static Project p;
  return p;
}

Owned<TtqADOClass> Class(int n) { return FetchSchemaAs<TtqADOClass>(&P().db, P().classes[n]); }

void BM_GetInstancesBaseline(benchmark::State& state) {
  Owned<TtqADOClass> cls = Class(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(cls->GetInstances(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildClassScope(benchmark::State& state) {
  Owned<TtqADOClass> cls = Class(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TideClassVarProc scope(*cls);
    benchmark::DoNotOptimize(scope.Instances().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindLastSignalParameter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Owned<TtqADOClass> cls = Class(n);
  TideClassVarProc scope(*cls);
  const std::vector<std::string> parts{"i" + std::to_string(n - 1), "s", "q"};
  if (scope.FindCompoundNode(parts) == nullptr) state.SkipWithError("the name does not resolve");
  // The look-up proper; the parser's FindCompoundName adds one node for the reference it makes.
  for (auto _ : state) benchmark::DoNotOptimize(scope.FindCompoundNode(parts));
}

BENCHMARK(BM_GetInstancesBaseline)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildClassScope)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastSignalParameter)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace tq

#include "language_main.h"
