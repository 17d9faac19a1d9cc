// Compiling the equation section of a continuous class (TideContinuous::CompileText): the chain of
// states x_i' = -x_i + x_{i-1} as text, n = 10^2 to 10^4 equations, stored into the base inside a
// temporary level; once with nothing declared (the fallback rules choose) and once with every state
// declared in one "unknown" line (the worst case of the unknown list). The baseline in the same run
// is the part of the work the compile cannot avoid: the same text parsed into trees and analysed
// (TtqEquationsSet::Analyse) without storing anything.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/ambient.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/translate/equation_section.h>
#include <tq/translate/equations_set.h>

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
    std::string tmpl = GetTempDir() + "/tq-bench-sec-XXXXXX";
    char* p = ::mkdtemp(tmpl.data());
    dir = p != nullptr ? p : GetTempDir();
    kernel::CreateTQBase(dir + "/b.tqb");
    db.Open(dir + "/b.tqb");
    Owned<TActiveDynObjectClass> c = MakeOwned<TActiveDynObjectClass>(&db);
    c->SetNameText("K");
    c->Insert();
    std::string declared = "unknown ";
    for (std::size_t i = 1; i <= n; ++i) {
      const std::string x = "x" + std::to_string(i);
      Owned<TState> v = MakeOwned<TState>(&db);
      v->SetNameText(x);
      v->SetTypeCode(1);
      v->Insert();
      c->SL()->Append(v.get());
      lines.push_back(x + "' = -" + x + (i > 1 ? " + x" + std::to_string(i - 1) : "") + ";");
      declared += (i > 1 ? ", " : "") + x;
    }
    c->Update();
    cls = c->Oid();
    withUnknowns = lines;
    withUnknowns.push_back(declared + ";");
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
  TStrings lines, withUnknowns;
};

struct Switches {
  OwnElementsScope own{true};
  LanguageScope language{"TQLKW", '"'};
  DerivAsPrimeScope primes{true};
  SilentModeScope silent;
};

void RunCompile(benchmark::State& state, bool declared) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::string message;
  bool ok = true;
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    ok = section.CompileText(declared ? f.withUnknowns : f.lines, message) == -1 && ok;
  }
  state.counters["compiled"] = ok ? 1 : 0;
  if (!ok) state.SkipWithError(("the section did not compile: " + message).c_str());
}

void BM_CompileText_Chain(benchmark::State& s) { RunCompile(s, false); }
void BM_CompileText_ChainAllDeclared(benchmark::State& s) { RunCompile(s, true); }

// The baseline: parse every line's two sides and analyse, nothing stored.
void BM_Baseline_ParseAndAnalyse_Chain(benchmark::State& state) {
  Switches switches;
  Fixture f(static_cast<std::size_t>(state.range(0)));
  Owned<TActiveDynObjectClass> c = f.db.FetchOwnedAs<TActiveDynObjectClass>(f.cls);
  std::unique_ptr<TVarProcessor> scope = f.scopes.MakeScope(*c);
  VarProcessorScope in(scope.get());
  bool ok = true;
  for (auto _ : state) {
    TtqEquationsSet set(&f.db);
    TStringArrayScaner scanner(soCyrillic | soComments);
    scanner.SetSource(f.lines);
    TExpProcessor parser(&f.db);
    while (scanner.GetLexem().kind != lkEnd) {
      Owned<TExpression> left = parser.ParseOwned(scanner, epf::EqualEnds);
      scanner.NextLexem();
      Owned<TExpression> right = parser.ParseOwned(scanner, epf::AllowIf | epf::AllowFor);
      scanner.NextLexem();
      set.AddEquation(std::move(left), std::move(right));
    }
    ok = set.Analyse() && ok;
  }
  state.counters["compiled"] = ok ? 1 : 0;
}

#define TQ_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_ParseAndAnalyse_Chain) TQ_SIZES;
BENCHMARK(BM_CompileText_Chain) TQ_SIZES;
BENCHMARK(BM_CompileText_ChainAllDeclared) TQ_SIZES;

}  // namespace

#include "language_main.h"
