// The project check of an equation section (TideContinuous::Check) beside its compile
// (TideContinuous::CompileText), in the same run: the chain of states x_i' = -x_i + x_{i-1},
// n = 10^2 to 10^4 equations, compiled once into the base before the check is timed. The check
// loads and tests every equation, builds the analysis set of the whole system and analyses it; it
// runs as the full project check runs it (warnings collected, no dialog). The compile is the
// baseline: it parses the same text, stores it and analyses it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/translate/check_mode.h>
#include <tq/translate/equation_section.h>

namespace {

using namespace tq;

class Scope : public testing::HeldVariablesScope {
 public:
  Scope(d_Database* db, TActiveDynObjectClass& cls) {
    SetDatabase(db);
    d_List* list = cls.SL();
    for (std::int32_t p = 1; p <= list->Count(); ++p) Hold(Own(db->LoadObject(list->GetOIDAt(p))));
  }
  TExpType GetVarType(d_Object* o) override {
    return dynamic_cast<TVariable*>(o) != nullptr ? doubleET : TVarProcessor::GetVarType(o);
  }
  int GetVarKind(d_Object* o) override { return dynamic_cast<TVariable*>(o) != nullptr ? 1 : TVarProcessor::GetVarKind(o); }
};

using Scopes = testing::ScopesOf<Scope>;

struct Fixture {
  explicit Fixture(std::size_t n) {
    std::string tmpl = GetTempDir() + "/tq-bench-chk-XXXXXX";
    char* p = ::mkdtemp(tmpl.data());
    dir = p != nullptr ? p : GetTempDir();
    kernel::CreateTQBase(dir + "/b.tqb");
    db.Open(dir + "/b.tqb");
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText("K");
    c->Insert();
    for (std::size_t i = 1; i <= n; ++i) {
      const std::string x = "x" + std::to_string(i);
      Owned<TState> v = MakeOwned<TState>(&db);
      v->SetNameText(x);
      v->SetTypeCode(1);
      v->Insert();
      c->SL()->Append(v.get());
      lines.push_back(x + "' = -" + x + (i > 1 ? " + x" + std::to_string(i - 1) : "") + ";");
    }
    c->Update();
    cls = c->Oid();
  }
  ~Fixture() {
    if (db.IsOpen()) db.CloseBase(false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  TSchemaDatabase db;
  Scopes scopes{&db};
  TOID cls = NullOid;
  TStrings lines;
};

struct Switches {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
  FullCheckModeScope full;
};

void BM_Baseline_CompileText_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    ok = section.CompileText(f.lines, message) == -1 && ok;
  }
  if (!ok) state.SkipWithError(("the section did not compile: " + message).c_str());
}

void BM_Check_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  {
    TideContinuous section(&f.db, f.cls, f.scopes);
    if (section.CompileText(f.lines, message) != -1) {
      state.SkipWithError(("the section did not compile: " + message).c_str());
      return;
    }
  }
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    TErrorList items;
    ok = section.Check(items) && items.empty() && ok;
  }
  state.counters["passed"] = ok ? 1 : 0;
  if (!ok) state.SkipWithError("the check of a sound section failed");
}

#define TQ_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_CompileText_Chain) TQ_SIZES;
BENCHMARK(BM_Check_Chain) TQ_SIZES;

}  // namespace

#include "language_main.h"
