// Model classes along superclass chains of 1, 8 and 64 classes (each class with five variables of
// every kind and its options inherited): the effective options, the variable list and the worst
// variable look-up (a name only the most distant ancestor holds), beside loading the leaf class
// alone, the baseline, in the same run. Each should grow with the chain, about one class load per
// ancestor, never faster.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include <tq/base/list.h>
#include <tq/model/model.h>

#include "scratch_project.h"

namespace tq {
namespace {

// One open project holding one chain per depth; the leaf of each.
struct Project {
  bench::ScratchFolder scratch{"tqbench-modelclass"};
  TTQP db;
  std::map<int, TOID> leaves;
  OwnElementsScope own{true};

  Project() {
    bench::OpenNewProject(db, scratch);
    for (int depth : {1, 8, 64}) {
      TOID up = NullOid;
      for (int i = 0; i < depth; ++i) {
        Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&db);
        cls->SetNameText("C" + std::to_string(depth) + "_" + std::to_string(i));
        cls->SetKindCode(i == 0 ? "HEGI   " : "");
        cls->Reference()->SetTarget(up);
        cls->Insert();
        Add<TParameter>(cls->PL(), i == 0 ? "root_only" : "p" + std::to_string(i));
        Add<TConstant>(cls->CL(), "c" + std::to_string(i));
        Add<TInput>(cls->IL(), "x" + std::to_string(i));
        Add<TOutput>(cls->OL(), "y" + std::to_string(i));
        Add<TState>(cls->SL(), "s" + std::to_string(i));
        up = cls->Oid();
      }
      leaves[depth] = up;
    }
  }
  template <class T>
  void Add(d_List* list, const std::string& name) {
    Owned<T> v = MakeOwned<T>(&db);
    v->SetNameText(name);
    v->Insert();
    list->Append(v.get());
  }
};

Project& P() {
  static Project p;
  return p;
}

Owned<TtqADOClass> Leaf(int depth) { return FetchSchemaAs<TtqADOClass>(&P().db, P().leaves[depth]); }

void BM_LoadLeafBaseline(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Leaf(depth));
}

void BM_GetOptions(benchmark::State& state) {
  Owned<TtqADOClass> leaf = Leaf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(leaf->GetOptions());
}

void BM_GetVariables(benchmark::State& state) {
  Owned<TtqADOClass> leaf = Leaf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(leaf->GetVariables(0));
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
}

void BM_FindVariableOidInRoot(benchmark::State& state) {
  Owned<TtqADOClass> leaf = Leaf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(leaf->FindVariableOid("root_only"));
}

BENCHMARK(BM_LoadLeafBaseline)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_GetOptions)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_GetVariables)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_FindVariableOidInRoot)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
}  // namespace tq

#include "language_main.h"
