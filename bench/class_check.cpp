// The class check over a project of 10^3 classes, each with 20 variables (5 parameters, inputs,
// outputs and states), 10 equations (x_i' = -x_i + p_i and y_i = x_i + u_i) and 5 instances of the
// class before it (the first class, the leaf, has none), on a real base file: built once per process by a child process (so that the
// building never counts in this process's memory), saved, and reopened here. Checking every class
// one after the other is timed beside only loading every class, the baseline, in the same run.
// peak_rss_MB is this process's peak after the row: run a row alone (--benchmark_filter) to read
// the peak of that row.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

namespace tq {
namespace {

constexpr int kClasses = 1000;
constexpr int kEach = 5;  // variables of each kind, equations of each form, instances


double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Writes the project file; false when a class's equations do not compile.
bool BuildProject(const std::string& path) {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
  WriteProjectTemplate(path);
  TtqlBase db;
  db.Open(path);
  TideClassScopes scopes;
  TOID previous = NullOid;
  for (int c = 0; c < kClasses; ++c) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
    cls->SetNameText("Class" + std::to_string(c));
    cls->Update();
    db.CL()->Append(cls.get());
    TideVarProc scope(&db);
    auto declare = [&](const ClassInfo& kind, d_List* list, const char* prefix, const char* rest) {
      TStrings lines;
      for (int i = 0; i < kEach; ++i) lines.push_back(prefix + std::to_string(i) + rest);
      for (TVariable* v : TVarDefProc::ParseDeclarations(scope, kind, lines)) {
        list->Append(v);
        v->Update();
      }
    };
    declare(TParameter::StaticClass(), cls->PL(), "p", " : double := 1;");
    declare(TInput::StaticClass(), cls->IL(), "u", " : double;");
    declare(TOutput::StaticClass(), cls->OL(), "y", " : double;");
    declare(TState::StaticClass(), cls->SL(), "x", " : double := p0;");
    cls->Update();
    TStrings equations;
    for (int i = 0; i < kEach; ++i) {
      const std::string n = std::to_string(i);
      equations.push_back("x" + n + "' = -x" + n + " + p" + n + ";");
      equations.push_back("y" + n + " = x" + n + " + u" + n + ";");
    }
    std::string message;
    TideContinuous section(&db, cls->Oid(), scopes);
    if (section.CompileText(equations, message) != -1) return false;
    if (OidIsAssigned(previous)) {
      Owned<TideADOClass> fresh = FetchSchemaAs<TideADOClass>(&db, cls->Oid());
      fresh->SetComposite(true);
      for (int i = 0; i < kEach; ++i) {
        Owned<TDevInst> inst = MakeOwned<TDevInst>(&db);
        inst->SetNameText("i" + std::to_string(i));
        inst->ClassRef()->SetTarget(previous);
        inst->Insert();
        fresh->Structure()->Instances()->Append(inst.get());
      }
      fresh->Update();
    }
    previous = cls->Oid();
  }
  db.CloseBase(true);
  return true;
}

// The project file, built once per process in a child process.
const std::string& ProjectFile() {
  static testing::TempDir scratch("tqbench-classcheck");
  static std::string path = [] {
    const std::string p = scratch / "classes.tqb";
    const pid_t child = fork();
    if (child == 0) _exit(BuildProject(p) ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string();
    return p;
  }();
  return path;
}

struct Reopened {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  TtqlBase db;
  std::vector<TOID> classes;
  explicit Reopened(const std::string& path) {
    db.Open(path);
    for (std::int32_t i = 1; i <= db.CL()->Count(); ++i) classes.push_back(db.CL()->GetOIDAt(i));
  }
  ~Reopened() {
    if (db.IsOpen()) db.CloseBase(false);
  }
};

void BM_Baseline_LoadEveryClass(benchmark::State& state) {
  const std::string& path = ProjectFile();
  if (path.empty()) return state.SkipWithError("the project could not be built");
  Reopened p(path);
  std::size_t variables = 0;
  for (auto _ : state) {
    variables = 0;
    for (TOID id : p.classes) variables += static_cast<std::size_t>(FetchSchemaAs<TideADOClass>(&p.db, id)->PL()->Count());
    benchmark::DoNotOptimize(variables);
  }
  state.counters["classes"] = static_cast<double>(p.classes.size());
  state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_CheckEveryClass(benchmark::State& state) {
  const std::string& path = ProjectFile();
  if (path.empty()) return state.SkipWithError("the project could not be built");
  Reopened p(path);
  std::size_t findings = 0;
  bool ok = true;
  for (auto _ : state) {
    findings = 0;
    for (TOID id : p.classes) {
      TErrorList items;
      ok = FetchSchemaAs<TideADOClass>(&p.db, id)->Check(items) && ok;
      findings += items.size();
    }
    benchmark::DoNotOptimize(findings);
  }
  state.counters["classes"] = static_cast<double>(p.classes.size());
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["peak_rss_MB"] = PeakRssMb();
  if (!ok || findings != 0) state.SkipWithError("a sound class failed its check");
}

#define TQ_ROW ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_LoadEveryClass) TQ_ROW;
BENCHMARK(BM_CheckEveryClass) TQ_ROW;

}  // namespace
}  // namespace tq

#include "language_main.h"
