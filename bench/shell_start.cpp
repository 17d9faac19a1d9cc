// The environment's start on the offscreen platform: from nothing to the main window standing with
// the demo project open (configuration, menus, message port, project manager, base, desktop), and
// opening a project of 10^3 classes through the main window, each beside opening the same base with
// the project database alone, in the same run. The main window's own work should stay a small part of
// the base's open.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <tq/base/list.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>

#include "run_with_language.h"
#include "shell_environment.h"

namespace tq {
namespace {

constexpr int kClasses = 1000;

// The staged installation's template with the classes named Class_0 ... and a hybrid model class.
std::string WriteProject(const std::string& name, int classes) {
  const std::string path = S().Path(name);
  std::filesystem::copy_file(std::string(TQ_STAGE_DIR) + "/Lib/new.tqb", path,
                             std::filesystem::copy_options::overwrite_existing);
  TideBase db;
  db.Open(path);
  OwnElementsScope own(true);
  for (int c = 0; c < classes; ++c) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
    cls->SetNameText("Class_" + std::to_string(c));
    cls->Update();
    db.CL()->Append(cls.get());
  }
  FinishWithModelClass(db);
  return path;
}

// The demo project of the installation; where the build has not made it, one of its size.
const std::string& DemoProject() {
  static const std::string path = [] {
    const std::string staged = std::string(TQ_STAGE_DIR) + "/Examples/BallExp/Ball_S.tqb";
    return std::filesystem::exists(staged) ? staged : WriteProject("Ball_S.tqb", 0);
  }();
  return path;
}

const std::string& LargeProject() {
  static const std::string path = WriteProject("large.tqb", kClasses);
  return path;
}

void BM_Startup_DemoProject(benchmark::State& state) {
  const std::string& demo = DemoProject();
  for (auto _ : state) {
    Environment env(demo);
    if (env.main->PrjMan() == nullptr) {
      state.SkipWithError("the demo project did not open");
      break;
    }
    state.PauseTiming();
    env.main->close();
    env.main.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Startup_DemoProject)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MainWindow_Open1000Classes(benchmark::State& state) {
  const std::string& project = LargeProject();
  Environment env(project);
  env.main->CloseProject();
  for (auto _ : state) {
    env.main->Cfg()->ProjectFile = project;
    if (!env.main->OpenProject()) {
      state.SkipWithError("the project did not open");
      break;
    }
    state.PauseTiming();
    env.main->CloseProject();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MainWindow_Open1000Classes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The baseline: the same base opened with the project database alone.
void BM_ProjectDatabase_Open(benchmark::State& state, const std::string& (*project)()) {
  const std::string& path = project();
  for (auto _ : state) {
    TideBase db;
    db.Open(path);
    if (db.PrjH() == nullptr) {
      state.SkipWithError("the base has no project header");
      break;
    }
    state.PauseTiming();
    db.CloseBase(false);
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_ProjectDatabase_Open, DemoProject, &DemoProject)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ProjectDatabase_Open, 1000Classes, &LargeProject)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

int main(int argc, char** argv) { return tq::RunShellBenchmarks(argc, argv); }
