// The project name scope over projects of 10, 100 and 1000 global constants: building the scope
// (every constant and function loaded), evaluating a constant whose value goes through a chain of
// 1, 8 or 64 others (each level loads and evaluates one stored tree, with the re-entry guard), and
// the two-part name of an imported constant that is the last of 10, 100 or 1000 imported elements
// (the worst case: the whole list is read). Baseline in the same run: the evaluation of "1+2".
// Building and the look-up should grow linearly with the lists, the chain linearly with its depth.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/base/values.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/model.h>

#include "scratch_project.h"

namespace tq {
namespace {

using Scratch = bench::ScratchFolder;

// One project per size: size global constants (the first 64 a chain k0 := 1, k_i := k_(i-1) + 1),
// size imported constants behind one library-list entry.
struct Project {
  Scratch scratch{"tqbench-prjscope"};
  OwnElementsScope own{true};
  TTQP db;

  explicit Project(int size) {
    LanguageScope language{"TQLKW", '"'};
    bench::OpenNewProject(db, scratch);
    std::vector<TOID> ids;
    for (int i = 0; i < size; ++i) {
      Owned<TConstant> c = MakeOwned<TConstant>(&db);
      c->SetNameText("k" + std::to_string(i));
      c->SetTypeCode(2);
      c->Insert();
      db.CNL()->Append(c.get());
      ids.push_back(c->Oid());
    }
    {
      TprjVarProc scope(&db);
      for (int i = 0; i < size && i < 64; ++i)
        SetInit(scope, ids[static_cast<std::size_t>(i)], i == 0 ? "1" : "k" + std::to_string(i - 1) + " + 1");
    }
    Owned<d_ChStr> entry = MakeOwned<d_ChStr>(&db);
    entry->SetValue("pkg|19.12.2026 10:00:00");
    entry->Insert();
    db.LL()->Append(entry.get());
    for (int i = 0; i < size; ++i) {
      Owned<TConstant> c = MakeOwned<TConstant>(&db);
      c->SetNameText("pkg.e" + std::to_string(i));
      c->SetTypeCode(1);
      c->Insert();
      db.CCL()->Append(c.get());
    }
  }
  ~Project() { db.CloseBase(false); }

  void SetInit(TprjVarProc& scope, TOID id, const std::string& text) {
    std::string message;
    Owned<TExpression> root = Own(TExpression::ParseText(text, &db, message, &scope));
    if (!root) throw Exception(text + ": " + message);
    if (OidIsNull(root->Oid())) root->Insert();
    Owned<TConstant> c = FetchSchemaAs<TConstant>(&db, id);
    c->SetInitOid(root->Oid());
    c->Update();
  }
};

Project& P(int size) {
  // The kernel's state is made by the first base opened; it must exist before the projects do, so
  // that at exit the projects are closed (and their scratch folders removed) before it goes.
  static const bool kernelReady = [] {
    Scratch warm{"tqbench-prjscope"};
    WriteProjectTemplate(warm / "warm.tqb");
    return true;
  }();
  (void)kernelReady;
  static std::map<int, std::unique_ptr<Project>> projects;
  auto& p = projects[size];
  if (!p) p = std::make_unique<Project>(size);
  return *p;
}

void BM_EvaluateLiteralBaseline(benchmark::State& state) {
  LanguageScope language{"TQLKW", '"'};
  Project& p = P(100);
  TprjVarProc scope(&p.db);
  for (auto _ : state) benchmark::DoNotOptimize(scope.EvaluateText("1+2"));
}

void BM_BuildScope(benchmark::State& state) {
  LanguageScope language{"TQLKW", '"'};
  Project& p = P(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TprjVarProc scope(&p.db);
    benchmark::DoNotOptimize(scope.Locals().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_EvaluateChain(benchmark::State& state) {
  LanguageScope language{"TQLKW", '"'};
  Project& p = P(100);
  TprjVarProc scope(&p.db);
  const std::string text = "k" + std::to_string(state.range(0) - 1);
  if (scope.EvaluateToText(text) != std::to_string(state.range(0))) state.SkipWithError("wrong value");
  for (auto _ : state) benchmark::DoNotOptimize(scope.EvaluateText(text));
}

void BM_TwoPartNameLastImported(benchmark::State& state) {
  LanguageScope language{"TQLKW", '"'};
  Project& p = P(static_cast<int>(state.range(0)));
  const std::vector<std::string> parts = {"pkg", "e" + std::to_string(state.range(0) - 1)};
  for (auto _ : state) {
    TprjVarProc scope(nullptr);
    scope.SetDatabase(&p.db);
    benchmark::DoNotOptimize(scope.FindCompoundName(parts));
  }
}

BENCHMARK(BM_EvaluateLiteralBaseline);
BENCHMARK(BM_BuildScope)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_EvaluateChain)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_TwoPartNameLastImported)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace tq

#include "language_main.h"
