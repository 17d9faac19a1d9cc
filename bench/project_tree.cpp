// The project tree's fill for a project of 10^3 classes, 10^2 constants and 10^2 functions, beside
// reading the names of the same elements from the base, in the same run: the tree's own work (nodes,
// node objects, display texts, sorting) should stay a small multiple of reading the elements.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <QTreeWidget>

#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/schema_database.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/shell/main_window.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/fun_compiler.h>

#include "run_with_language.h"
#include "shell_environment.h"

namespace tq {
namespace {

constexpr int kClasses = 1000;
constexpr int kConstants = 100;
constexpr int kFunctions = 100;

// The template with the classes, constants and functions, created in an order unlike their names'
// so that the sort has work to do.
const std::string& LargeProject() {
  static const std::string path = [] {
    const std::string p = S().Path("tree.tqb");
    std::filesystem::copy_file(std::string(TQ_STAGE_DIR) + "/Lib/new.tqb", p,
                               std::filesystem::copy_options::overwrite_existing);
    KeywordsScope keywords("TQLKW");
    TideBase db;
    db.Open(p);
    OwnElementsScope own(true);
    auto scrambled = [](int i, int n) { return (i * 7919) % n; };
    for (int c = 0; c < kClasses; ++c) {
      Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
      cls->SetNameText("Class_" + std::to_string(scrambled(c, kClasses)));
      cls->Update();
      db.CL()->Append(cls.get());
    }
    TideVarProc scope(&db);
    for (int k = 0; k < kConstants; ++k) {
      const std::string line =
          "k_" + std::to_string(scrambled(k, kConstants)) + " : double := " + std::to_string(k) + ";";
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TConstant::StaticClass(), {line})) {
        db.CNL()->Append(v);
        v->Update();
      }
    }
    for (int f = 0; f < kFunctions; ++f) {
      const std::string name = "f_" + std::to_string(scrambled(f, kFunctions));
      Owned<TideAlgFunction> fun = MakeOwned<TideAlgFunction>(&db);
      fun->SetNameText(name);
      fun->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
      fun->Insert();
      db.FPL()->Append(fun.get());
      TFunCompiler compiler(nullptr, fun.get());
      TStrings text{"function " + name + "(x : double) return double is", "begin", "return x;", "end " + name + ";"};
      std::string message;
      compiler.Compile(text, message);
    }
    FinishWithModelClass(db);
    return p;
  }();
  return path;
}

void BM_ProjectTree_Fill(benchmark::State& state) {
  Environment env(LargeProject());
  TwMainTQW4& main = *env.main;
  if (main.PrjMan() == nullptr || main.RootNode(0)->childCount() != kClasses + 1) {
    state.SkipWithError("the project did not open with its classes");
    return;
  }
  for (auto _ : state) {
    main.RefreshProjectTree();
    benchmark::DoNotOptimize(main.RootNode(1)->childCount());
  }
  state.counters["nodes"] = kClasses + 1 + kConstants + kFunctions;
}
BENCHMARK(BM_ProjectTree_Fill)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The baseline: every element of the three lists loaded from the base and its name read.
void BM_ProjectTree_ReadNames(benchmark::State& state) {
  TideBase db;
  db.Open(LargeProject());
  std::size_t total = 0;
  for (auto _ : state) {
    for (d_List* list : {db.CL(), db.CNL(), db.FPL()}) {
      list->Load();
      for (TOID id : ElementIds(list)) total += FetchSchemaAs<TNamedObject>(&db, id)->NameText().size();
    }
    benchmark::DoNotOptimize(total);
  }
  db.CloseBase(false);
}
BENCHMARK(BM_ProjectTree_ReadNames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

int main(int argc, char** argv) { return tq::RunShellBenchmarks(argc, argv); }
