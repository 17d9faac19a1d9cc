// The conversions, beside the plain work under them in the same run:
// - a version-3 base of n classes (each a chart of two states naming two continuous functions)
//   copied by the base copier and then converted, beside the kernel moving the same records into a
//   new base alone; the cost should grow with the classes, as the records do;
// - a continuous class of n equations made hybrid and continuous again, beside compiling its
//   equation section once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/strings_buffer.h>
#include <tq/lang/ambient.h>
#include <tq/model/model.h>
#include <tq/model/var_def_proc.h>
#include <tq/project/base_copier.h>
#include <tq/project/ide_class.h>
#include <tq/project/project_base.h>
#include <tq/project/v3_converter.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/v3_bases.h>
#include <tq/translate/class_scopes.h>
#include <tq/translate/equation_section.h>

#include "language_main.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

testing::TempDir& Scratch() {
  static testing::TempDir dir{"tqbench-conversions"};
  return dir;
}

const std::string& Template() {
  static const std::string path = [] {
    const std::string p = Scratch() / "empty.tqb";
    WriteProjectTemplate(p);
    return p;
  }();
  return path;
}

// The version-3 base of n classes, written once per n: charts of two states (Arg 0), or of one
// state, which makes every class continuous in the end (Arg 1).
const std::string& OldBase(benchmark::State& state) {
  static std::map<std::pair<int, int>, std::string> paths;
  const int n = static_cast<int>(state.range(0));
  const int single = state.range(1) != 0;
  std::string& p = paths[{n, single}];
  if (p.empty()) {
    p = Scratch() / ("old" + std::to_string(n) + "_" + std::to_string(single) + ".tqb");
    if (single)
      testing::WriteV3SingleStateBase(p, n);
    else
      testing::WriteV3ChainBase(p, "", n);
  }
  return p;
}

void Fresh(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Baseline: every record of the old base read and created under its identifier in a new base, saved.
void BM_V3_KernelMovesTheRecords(benchmark::State& state) {
  const std::string& old = OldBase(state);
  const std::string target = Scratch() / "moved.tqb";
  for (auto _ : state) {
    fs::remove(target);
    kernel::CreateTQBase(target);
    std::int32_t s1 = -1, s2 = -1, t1 = -1, t2 = -1;
    kernel::SetTQBaseMode(-1, 0, kernel::ModeReadOnly, 1);
    kernel::OpenTQBase(old, s1, s2);
    kernel::OpenTQBase(target, t1, t2);
    kernel::DelTQBObj(t1, t2, 1, 7, 0);
    std::vector<std::uint8_t> bytes;
    for (TOID id : kernel::ListTQBObjIds(s1, s2)) {
      std::uint8_t kind = 0, cls = 0;
      kernel::GetTQBObjDescr(s1, s2, id, kind, cls);
      bytes.resize(kernel::GetTQBObjLength(s1, s2, id));
      kernel::ReadTQBObj(s1, s2, id, kind, cls, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      kernel::CreateTQBObjAt(t1, t2, id, bytes.data(), kind, cls, static_cast<std::uint32_t>(bytes.size()));
    }
    benchmark::DoNotOptimize(kernel::SaveTQBase(t1, t2));
    kernel::CloseTQBase(s1, s2);
    kernel::CloseTQBase(t1, t2);
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

void BM_V3_CopierCopies(benchmark::State& state) {
  const std::string& old = OldBase(state);
  const std::string copy = Scratch() / "copy.tqb";
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(Template(), copy);
    state.ResumeTiming();
    if (CopyOldBase(old, copy).outcome != CopyOutcome::Done) state.SkipWithError("the copier refused");
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

// The conversion of the copied base: open, convert, save, close.
void BM_V3_Converts(benchmark::State& state) {
  const std::string& old = OldBase(state);
  const std::string copied = Scratch() / "copied.tqb";
  const std::string work = Scratch() / "work.tqb";
  Fresh(Template(), copied);
  if (CopyOldBase(old, copied).outcome != CopyOutcome::Done) state.SkipWithError("the copier refused");
  OwnElementsScope own(true);
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(copied, work);
    state.ResumeTiming();
    TtqlBase db;
    db.Open(work);
    benchmark::DoNotOptimize(ConvertProjectV3ToV4(db));
    db.CloseBase(true);
  }
  state.counters["classes"] = static_cast<double>(state.range(0));
}

// A continuous class of n states x_i with x_i' = -x_i, in a project of its own.
struct Oscillators {
  TtqlBase db;
  TOID cls = NullOid;
  TStrings section;
  explicit Oscillators(int n) {
    const std::string path = Scratch() / ("osc" + std::to_string(n) + ".tqb");
    Fresh(Template(), path);
    db.Open(path);
    Owned<TideADOClass> c = TideADOClass::NewClass(&db);
    c->SetNameText("Osc");
    c->Update();
    db.CL()->Append(c.get());
    TStrings declarations;
    std::string unknowns = "unknown ";
    for (int i = 0; i < n; ++i) {
      declarations.push_back("x" + std::to_string(i) + " : double := 1;");
      section.push_back("x" + std::to_string(i) + "' = -x" + std::to_string(i) + ";");
      unknowns += (i > 0 ? ", x" : "x") + std::to_string(i);
    }
    section.push_back(unknowns + ";");
    TideVarProc scope(&db);
    for (TVariable* v : TVarDefProc::ParseDeclarations(scope, TState::StaticClass(), declarations)) c->SL()->Append(v);
    cls = c->Oid();
    TideClassScopes scopes;
    TideContinuous eqs(&db, cls, scopes);
    std::string message;
    eqs.CompileText(section, message);
  }
  ~Oscillators() { db.CloseBase(false); }
};

void BM_Kind_CompileSection(benchmark::State& state) {
  OwnElementsScope own(true);
  LanguageScope language{"TQLKW", '"'};
  Oscillators o(static_cast<int>(state.range(0)));
  TideClassScopes scopes;
  for (auto _ : state) {
    TideContinuous eqs(&o.db, o.cls, scopes);
    std::string message;
    benchmark::DoNotOptimize(eqs.CompileText(o.section, message));
  }
  state.counters["equations"] = static_cast<double>(state.range(0));
}

void BM_Kind_HybridAndBack(benchmark::State& state) {
  OwnElementsScope own(true);
  LanguageScope language{"TQLKW", '"'};
  Oscillators o(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Owned<TideADOClass> c = FetchSchemaAs<TideADOClass>(&o.db, o.cls);
    if (!c->ConvertToHybrid() || !c->ConvertToContinuous()) state.SkipWithError("not converted");
  }
  state.counters["equations"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_V3_KernelMovesTheRecords)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_V3_CopierCopies)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_V3_Converts)->ArgsProduct({{10, 100, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind_CompileSection)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind_HybridAndBack)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tq
