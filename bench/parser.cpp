// The expression parser: parsing equation texts of 1,000 and 10,000 terms (time should grow linearly
// with the text), and evaluating x*x + 3*x - sin(x)/2 + exp(-x) for 10^6 values of x through a
// parsed tree (walked node by node, and compiled once), next to muparser's bytecode evaluator in the
// same binary when it is installed.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/exp_compiled.h>
#include <tq/lang/exp_processor.h>
#include <tq/lang/expression.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/testing/fresh_base.h>

#ifdef TQ_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

using namespace tq;

const char* const kExpression = "x*x + 3*x - sin(x)/2 + exp(-x)";
constexpr int kValues = 1000000;

// A base on a temporary file for the nodes, and a context with the variables x and y.
struct Fixture {
  Fixture() {
    testing::OpenFreshBase(db, dir / "b.tqb");
    scope = std::make_unique<Scope>(&db);
  }
  ~Fixture() {
    scope.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }

  class Scope : public TVarProcessor {
   public:
    explicit Scope(d_Database* db) {
      SetDatabase(db);
      xVar = MakeOwned<d_ChStr>(db);
      xVar->SetValue("x");
      yVar = MakeOwned<d_ChStr>(db);
      yVar->SetValue("y");
    }
    d_Object* FindName(const std::string& name) override {
      if (d_Object* local = TVarProcessor::FindName(name)) return local;
      if (name == "x") return xVar.get();
      if (name == "y") return yVar.get();
      return nullptr;
    }
    TExpType GetVarType(d_Object* o) override {
      return o == xVar.get() || o == yVar.get() ? doubleET : TVarProcessor::GetVarType(o);
    }
    // The variables' doubles written in place: no value made per lookup.
    bool GetRealValue(d_Object* o, double& value) override {
      if (o == xVar.get()) return value = x, true;
      if (o == yVar.get()) return value = 1.5, true;
      return false;
    }
    ValuePtr GetValue(d_Object* o) override {
      if (o == xVar.get()) return std::make_unique<TtqValue>(TValueVariant(x));
      if (o == yVar.get()) return std::make_unique<TtqValue>(TValueVariant(1.5));
      return TVarProcessor::GetValue(o);
    }
    std::string GetCodeName(d_Object* o) override {
      if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
      return TVarProcessor::GetCodeName(o);
    }
    double x = 0;
    Owned<d_ChStr> xVar, yVar;
  };

  testing::TempDir dir{"tq-bench-parser"};
  d_Database db;
  std::unique_ptr<Scope> scope;
  LanguageScope language{"TQLKW", '"'};
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// The text parsed in the fixture's context; nullptr, with the parser's message in error, when it does
// not parse.
Owned<TExpression> ParseInFixture(Fixture& f, const std::string& text, std::string& error) {
  TStringScaner sc(soCyrillic | soComments | soKeywordAsIs);
  sc.SetText(text);
  TExpProcessor parser(&f.db);
  Owned<TExpression> root = parser.ParseOwned(sc, 0);
  if (!root) error = parser.Message();
  return root;
}

// Reports the time of one of the kValues evaluations of each iteration.
void CountEvaluations(benchmark::State& state) {
  state.counters["ns/eval"] =
      benchmark::Counter(kValues, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// y = 1*x + 2*y - 3*x + ... with the given number of terms.
std::string EquationText(int terms) {
  std::string text = "y =";
  for (int i = 1; i <= terms; ++i) {
    if (i > 1) text += i % 3 == 0 ? " - " : " + ";
    text += std::to_string(i % 97 + 1);
    text += i % 2 == 0 ? "*y" : "*x";
  }
  return text;
}

void BM_ParseEquation(benchmark::State& state) {
  Fixture& f = Shared();
  VarProcessorScope in(f.scope.get());
  const std::string text = EquationText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string error;
    Owned<TExpression> root = ParseInFixture(f, text, error);
    if (!root) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(root.get());
    // The tree's destruction is no part of the parse.
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["terms"] = static_cast<double>(state.range(0));
  state.counters["ns/term"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseEquation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The worst realistic case of the tree walk: the right side of a 10,000-term equation, a left chain
// far deeper than evaluation recurses (the rest goes through its loop), next to the same sum computed
// by a plain loop over the terms.
std::string SumText(int terms) { return EquationText(terms).substr(3); }

void BM_EvaluateLongChain(benchmark::State& state) {
  Fixture& f = Shared();
  VarProcessorScope in(f.scope.get());
  std::string error;
  Owned<TExpression> root = ParseInFixture(f, SumText(static_cast<int>(state.range(0))), error);
  if (!root) {
    state.SkipWithError(error.c_str());
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    f.scope->x += 1e-6;
    ValuePtr v = root->Evaluate();
    sum += VariantToDouble(v->GetVariant());
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns/term"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EvaluateLongChain)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LongChainPlainLoop(benchmark::State& state) {
  Fixture& f = Shared();
  const int terms = static_cast<int>(state.range(0));
  double sum = 0;
  for (auto _ : state) {
    f.scope->x += 1e-6;
    double r = 0;
    for (int i = 1; i <= terms; ++i) {
      const double term = (i % 97 + 1) * (i % 2 == 0 ? 1.5 : f.scope->x);
      r = i == 1 ? term : i % 3 == 0 ? r - term : r + term;
    }
    sum += r;
    benchmark::DoNotOptimize(r);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns/term"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LongChainPlainLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EvaluateParsedTree(benchmark::State& state) {
  Fixture& f = Shared();
  VarProcessorScope in(f.scope.get());
  std::string error;
  Owned<TExpression> root = ParseInFixture(f, kExpression, error);
  if (!root) {
    state.SkipWithError(error.c_str());
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      f.scope->x = i * 1e-6;
      ValuePtr v = root->Evaluate();
      sum += VariantToDouble(v->GetVariant());
    }
  }
  benchmark::DoNotOptimize(sum);
  CountEvaluations(state);
}
BENCHMARK(BM_EvaluateParsedTree)->Unit(benchmark::kMillisecond);

// The same parsed tree compiled once, x read from the context's own double.
void BM_EvaluateCompiledTree(benchmark::State& state) {
  Fixture& f = Shared();
  VarProcessorScope in(f.scope.get());
  std::string error;
  Owned<TExpression> root = ParseInFixture(f, kExpression, error);
  TCompiledExpression compiled;
  if (!root || !compiled.Compile(root.get(), {{f.scope->xVar.get(), &f.scope->x}})) {
    state.SkipWithError("not compiled");
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      f.scope->x = i * 1e-6;
      sum += compiled.Evaluate();
    }
  }
  benchmark::DoNotOptimize(sum);
  CountEvaluations(state);
}
BENCHMARK(BM_EvaluateCompiledTree)->Unit(benchmark::kMillisecond);

#ifdef TQ_HAVE_MUPARSER
void BM_EvaluateMuparser(benchmark::State& state) {
  double x = 0;
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr(kExpression);
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      x = i * 1e-6;
      sum += p.Eval();
    }
  }
  benchmark::DoNotOptimize(sum);
  CountEvaluations(state);
}
BENCHMARK(BM_EvaluateMuparser)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

#include "language_main.h"
