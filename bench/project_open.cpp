// Opening a project of 10^4 classes through the project database (the kernel's open, the signature
// check and the binding of the seven roots, the class list with its 10^4 entries among them), beside
// the kernel's own open and close of the same file in the same run. The project open should stay
// within 1.5x of the kernel's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/model/model.h>

namespace tq {
namespace {

constexpr int kClasses = 10000;

struct Scratch {
  std::string dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqbench-project.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

Scratch& S() {
  static Scratch s;
  return s;
}

// The project: the template base with 10^4 classes (each with one state in its chart) in "CL".
const std::string& ProjectPath() {
  static const std::string path = [] {
    std::string p = S().Path("project.tqb");
    WriteProjectTemplate(p);
    TTQP db;
    db.Open(p);
    OwnElementsScope own(true);
    for (int c = 0; c < kClasses; ++c) {
      Owned<TActiveDynObjectClass> cls = MakeOwned<TActiveDynObjectClass>(&db);
      cls->SetNameText("Class_" + std::to_string(c));
      cls->SetKindCode("HEGI   ");
      Owned<TBChartNode> node = MakeOwned<TBChartNode>(&db);
      node->SetNameText("S0");
      node->Insert();
      cls->Chart()->NL()->Append(node.get());
      cls->Insert();
      db.CL()->Append(cls.get());
    }
    db.CloseBase(true);
    return p;
  }();
  return path;
}

void BM_Kernel_OpenClose(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) {
    std::int32_t h1 = -1, h2 = -1;
    kernel::OpenTQBase(path, h1, h2);
    if (h1 < 0) {
      state.SkipWithError("the kernel did not open the project");
      break;
    }
    kernel::CloseTQBase(h1, h2);
  }
}
BENCHMARK(BM_Kernel_OpenClose)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The database object's open alone, without the schema check and the roots.
void BM_Database_OpenClose(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) {
    d_Database db;
    db.Open(path);
    db.CloseBase(false);
  }
}
BENCHMARK(BM_Database_OpenClose)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Project_OpenClose(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) {
    TTQP db;
    db.Open(path);
    if (db.CL()->Count() != kClasses) {
      state.SkipWithError("the class list is not the project's");
      break;
    }
    db.CloseBase(false);
  }
}
BENCHMARK(BM_Project_OpenClose)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
