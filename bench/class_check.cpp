// The class check over a project of 10^3 classes (checked_project.h: each with 20 variables, 10
// equations and 5 instances of the class before it), on a real base file: built once per process
// by a child process (so that the building never counts in this process's memory), saved, and
// reopened here. Checking every class one after the other is timed beside only loading every
// class, the baseline, in the same run.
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
#include <tq/lang/ambient.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/temp_dir.h>

#include "checked_project.h"

namespace tq {
namespace {

constexpr int kClasses = 1000;

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The project file, built once per process in a child process.
const std::string& ProjectFile() {
  static testing::TempDir scratch("tqbench-classcheck");
  static std::string path = [] {
    const std::string p = scratch / "classes.tqb";
    const pid_t child = fork();
    if (child == 0) _exit(bench::BuildCheckedProject(p, kClasses) ? 0 : 1);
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
