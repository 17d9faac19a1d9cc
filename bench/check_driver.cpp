// The project check and the check of the classes the model uses, each run through the check driver
// as the environment runs them (a presenter that draws nothing receives the review items), beside
// the class check of the same classes and the model one after the other, the baseline, in the same
// run. Projects of 10^2 and 10^3 classes (checked_project.h: 20 variables, 10 equations and 5
// instances of the class before it each; the model uses every class through that chain, the
// deepest walk the used-class set can take), written to a base file and reopened. The last row runs
// all three in each iteration and reports what the driver's checks add, in per cent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <tq/lang/ambient.h>
#include <tq/project/check_driver.h>
#include <tq/project/tide_base.h>

#include "checked_project.h"
#include "kept_projects.h"

namespace tq {
namespace {

struct Project {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  TideBase db;
  std::vector<TOID> classes;  // every class of the project, then the model
  bool built = false;

  Project(const std::string& path, int count) {
    built = bench::BuildCheckedProject(path, count);
    if (!built) return;
    db.Open(path);
    for (std::int32_t i = 1; i <= db.CL()->Count(); ++i) classes.push_back(db.CL()->GetOIDAt(i));
    classes.push_back(db.PrjH()->ModelClass()->GetTarget());
  }
};

Project& P(benchmark::State& state) {
  return bench::KeptProject<Project>("tqbench-checkdriver", static_cast<int>(state.range(0)));
}

// The review and errors windows as a shell without a screen has them: items are counted.
struct QuietPresenter : CheckPresenter {
  std::size_t reviewItems = 0, findings = 0;
  void CloseErrors() override {}
  void BeginReview(const std::string&) override {}
  void ReviewItem(const std::string&) override { ++reviewItems; }
  void EndReview() override {}
  void ProcessMessages() override {}
  void ShowErrors(d_Database*, TErrorList items, const std::string&) override { findings += items.size(); }
};

void Report(benchmark::State& state, const Project& p, std::size_t findings, bool ok) {
  state.counters["classes"] = static_cast<double>(p.classes.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.classes.size()));
  if (!ok || findings != 0) state.SkipWithError("a sound project failed its check");
}

// The baseline: every class and the model checked by itself.
void CheckOneByOne(Project& p, bool& ok, std::size_t& findings) {
  for (TOID id : p.classes) {
    TErrorList items;
    ok = FetchSchemaAs<TideADOClass>(&p.db, id)->Check(items) && ok;
    findings += items.size();
  }
}

void BM_Baseline_ClassChecksOneByOne(benchmark::State& state) {
  Project& p = P(state);
  if (!p.built) return state.SkipWithError("the project could not be built");
  bool ok = true;
  std::size_t findings = 0;
  for (auto _ : state) CheckOneByOne(p, ok, findings);
  Report(state, p, findings, ok);
}

void RunThroughDriver(benchmark::State& state, bool usedOnly) {
  Project& p = P(state);
  if (!p.built) return state.SkipWithError("the project could not be built");
  QuietPresenter presenter;
  CheckPresenterScope installed(&presenter);
  bool ok = true;
  for (auto _ : state) {
    ok = RunCheck(
             [&](TErrorList& items) { return usedOnly ? p.db.CheckUsedClasses(items) : p.db.CheckProject(items); }) &&
         ok;
  }
  state.counters["review_items"] = static_cast<double>(presenter.reviewItems) / static_cast<double>(state.iterations());
  Report(state, p, presenter.findings, ok);
}

void BM_CheckProject(benchmark::State& state) { RunThroughDriver(state, false); }
void BM_CheckUsedClasses(benchmark::State& state) { RunThroughDriver(state, true); }

// The three side by side in every iteration, so that a machine whose load changes during the run
// weighs on all three alike: the time is the baseline's, the counters what each driver check adds
// to it, in per cent.
void BM_DriverBesideOneByOne(benchmark::State& state) {
  Project& p = P(state);
  if (!p.built) return state.SkipWithError("the project could not be built");
  QuietPresenter presenter;
  CheckPresenterScope installed(&presenter);
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> classes{0}, project{0}, used{0};
  bool ok = true;
  std::size_t findings = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    CheckOneByOne(p, ok, findings);
    const auto t1 = Clock::now();
    ok = RunCheck([&](TErrorList& items) { return p.db.CheckProject(items); }) && ok;
    const auto t2 = Clock::now();
    ok = RunCheck([&](TErrorList& items) { return p.db.CheckUsedClasses(items); }) && ok;
    const auto t3 = Clock::now();
    classes += t1 - t0;
    project += t2 - t1;
    used += t3 - t2;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["project_added_pct"] = 100.0 * (project / classes - 1.0);
  state.counters["used_added_pct"] = 100.0 * (used / classes - 1.0);
  Report(state, p, findings + presenter.findings, ok);
}

#define TQ_ROW ->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_ClassChecksOneByOne) TQ_ROW;
BENCHMARK(BM_CheckProject) TQ_ROW;
BENCHMARK(BM_CheckUsedClasses) TQ_ROW;
BENCHMARK(BM_DriverBesideOneByOne) TQ_ROW->UseManualTime();

}  // namespace
}  // namespace tq

#include "language_main.h"
