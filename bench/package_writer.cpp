// The package text of a whole project (TTQLGen::Generate) of n classes, n = 10^2 and 10^3, each with
// five parameters valued by the one before, two states and a compiled section of two equations.
// Baseline in the same run: the class writer alone (WriteClassText with the same settings and
// scopes) writing every class into a file. What the package adds is its frame, its scope and the
// temporary level it drops.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/model.h>
#include <tq/model/project_template.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/package_writer.h>
#include <tq/project/project_base.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/class_writer.h>
#include <tq/translate/equation_section.h>

#include "kept_projects.h"
#include "state_chain.h"

namespace {

using namespace tq;

// The switches the environment's translation runs under.
using Switches = bench::ChainSwitches;

struct Project {
  Project(const std::string& path, int classes) : text(path + ".tql") {
    WriteProjectTemplate(path);
    db.Open(path);
    TideClassScopes scopes;
    for (int c = 0; c < classes; ++c) {
      Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
      cls->SetNameText("K" + std::to_string(c));
      cls->Update();
      db.CL()->Append(cls.get());
      TideVarProc scope(&db);
      TStrings params{"a1 : double := 1;"};
      for (int i = 2; i <= 5; ++i)
        params.push_back("a" + std::to_string(i) + " : double := a" + std::to_string(i - 1) + "*2;");
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TParameter::StaticClass(), params)) {
        cls->PL()->Append(v);
        v->Update();
      }
      for (TVariable* v :
           TVarDefProc::ParseDeclarations(scope, TState::StaticClass(), {"x : double := 1;", "y : double;"})) {
        cls->SL()->Append(v);
        v->Update();
      }
      TideContinuous section(&db, cls->Oid(), scopes);
      std::string message;
      built = section.CompileText({"x' = -a1*x;", "y = a5*x;", "unknown x, y;"}, message) == -1 && built;
    }
  }
  ~Project() {
    if (db.IsOpen()) db.CloseBase(false);
  }
  TtqlBase db;
  std::string text;
  bool built = true;
};

Project& Shared(int classes) {
  Switches switches;
  return bench::KeptProject<Project>("tqbench-package", classes);
}

void BM_PackageText(benchmark::State& state) {
  Switches switches;
  Project& p = Shared(static_cast<int>(state.range(0)));
  if (!p.built) {
    state.SkipWithError("the project could not be built");
    return;
  }
  for (auto _ : state) {
    TTQLGen gen(p.db, p.text, WriterSettings{});
    if (!gen.Generate()) {
      state.SkipWithError("the package text failed");
      return;
    }
  }
}

// Baseline: every class written by the class writer alone into one file.
void BM_Baseline_ClassWriter(benchmark::State& state) {
  Switches switches;
  Project& p = Shared(static_cast<int>(state.range(0)));
  TideClassScopes scopes;
  TideChartScopes charts;
  const ClassWriterContext context{&scopes, WriterSettings{}, nullptr, &charts, nullptr};
  for (auto _ : state) {
    std::unique_ptr<TFileTextWriter> writer = TFileTextWriter::Create(p.text);
    for (TOID id : ElementIds(p.db.CL())) WriteClassText(&p.db, id, *writer, context);
  }
}

#define TQ_RUNS ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_ClassWriter)->Arg(100)->Arg(1000) TQ_RUNS;
BENCHMARK(BM_PackageText)->Arg(100)->Arg(1000) TQ_RUNS;

}  // namespace

#include "language_main.h"
