// The class check over projects of 10^2, 10^3 and 10^4 classes (checked_project.h: each with 20
// variables, 10 equations and 5 instances of the class before it), on a real base file: built once
// per process and size by a child process (so that the building never counts in this process's
// memory), saved, and reopened here. Checking every class one after the other is timed beside only
// loading every class, the baseline, in the same run (each class checked as the project check checks
// it: just loaded, not reloaded); the cost per class must not grow with the project. The counters give the time, the record reads and the kernel calls per class.
// The last row takes turns: each iteration loads every class twice (the first pass only warms what
// the second reads, as the baseline row's own repetitions do) and then checks every class, timing the
// second load and the check on the thread's clock, so that both are measured under the same load of a
// shared machine; its ratio counter is the check's time over the load's.
// peak_rss_MB is this process's peak after the row: run a row alone (--benchmark_filter) to read
// the peak of that row.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/kernel_testing.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/testing/temp_dir.h>

#include "checked_project.h"

namespace tq {
namespace {

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The project file of that many classes, built once per process in a child process.
const std::string& ProjectFile(int classes) {
  static testing::TempDir scratch("tqbench-classcheck");
  static std::map<int, std::string> paths;
  if (auto found = paths.find(classes); found != paths.end()) return found->second;
  std::string p = scratch / ("classes" + std::to_string(classes) + ".tqb");
  const pid_t child = fork();
  if (child == 0) _exit(bench::BuildCheckedProject(p, classes) ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) p.clear();
  return paths.emplace(classes, p).first->second;
}

// The time, record reads and kernel calls per class of the last pass.
void PerClass(benchmark::State& state, std::size_t classes, const kernel::testing::Counters& c) {
  state.counters["s/class"] = benchmark::Counter(static_cast<double>(state.iterations() * classes),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["reads/class"] = static_cast<double>(c.reads) / static_cast<double>(classes);
  state.counters["calls/class"] = static_cast<double>(c.calls) / static_cast<double>(classes);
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

// Loads every class as the project check finds it; the parameters counted keep the loads.
std::size_t LoadEvery(Reopened& p) {
  std::size_t variables = 0;
  for (TOID id : p.classes)
    variables += static_cast<std::size_t>(FetchSchemaAs<TideADOClass>(&p.db, id)->PL()->Count());
  return variables;
}

// Checks every class just loaded, as the project check does: the findings; ok turns false at a
// check that fails.
std::size_t CheckEvery(Reopened& p, bool& ok) {
  std::size_t findings = 0;
  for (TOID id : p.classes) {
    TErrorList items;
    ok = FetchSchemaAs<TideADOClass>(&p.db, id)->CheckAsLoaded(items) && ok;
    findings += items.size();
  }
  return findings;
}

void BM_Baseline_LoadEveryClass(benchmark::State& state) {
  const std::string& path = ProjectFile(static_cast<int>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the project could not be built");
  Reopened p(path);
  std::size_t variables = 0;
  kernel::testing::Counters counted;
  for (auto _ : state) {
    kernel::testing::ResetCounters(p.db.Handle1(), p.db.Handle2());
    variables = LoadEvery(p);
    counted = kernel::testing::GetCounters(p.db.Handle1(), p.db.Handle2());
    benchmark::DoNotOptimize(variables);
  }
  state.counters["classes"] = static_cast<double>(p.classes.size());
  PerClass(state, p.classes.size(), counted);
  state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_CheckEveryClass(benchmark::State& state) {
  const std::string& path = ProjectFile(static_cast<int>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the project could not be built");
  Reopened p(path);
  std::size_t findings = 0;
  bool ok = true;
  kernel::testing::Counters counted;
  for (auto _ : state) {
    kernel::testing::ResetCounters(p.db.Handle1(), p.db.Handle2());
    findings = CheckEvery(p, ok);
    counted = kernel::testing::GetCounters(p.db.Handle1(), p.db.Handle2());
    benchmark::DoNotOptimize(findings);
  }
  state.counters["classes"] = static_cast<double>(p.classes.size());
  PerClass(state, p.classes.size(), counted);
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["peak_rss_MB"] = PeakRssMb();
  if (!ok || findings != 0) state.SkipWithError("a sound class failed its check");
}

// The thread's processor time in seconds: what a pass costs whatever else the machine runs meanwhile.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_CheckBesideLoad(benchmark::State& state) {
  const std::string& path = ProjectFile(static_cast<int>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the project could not be built");
  Reopened p(path);
  double load = 0, check = 0;
  bool ok = true;
  std::size_t findings = 0, variables = 0;
  for (auto _ : state) {
    variables += LoadEvery(p);
    const double t0 = ThreadSeconds();
    variables += LoadEvery(p);
    const double t1 = ThreadSeconds();
    findings += CheckEvery(p, ok);
    const double t2 = ThreadSeconds();
    load += t1 - t0;
    check += t2 - t1;
  }
  benchmark::DoNotOptimize(variables);
  const double per = static_cast<double>(state.iterations() * p.classes.size());
  state.counters["load_us/class"] = load / per * 1e6;
  state.counters["check_us/class"] = check / per * 1e6;
  state.counters["ratio"] = load > 0 ? check / load : 0;
  if (!ok || findings != 0) state.SkipWithError("a sound class failed its check");
}

#define TQ_ROW \
  ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_LoadEveryClass) TQ_ROW;
BENCHMARK(BM_CheckEveryClass) TQ_ROW;
BENCHMARK(BM_CheckBesideLoad) TQ_ROW;

}  // namespace
}  // namespace tq

#include "language_main.h"
