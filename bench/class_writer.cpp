// Writing a class as modeling-language text (WriteClassText): a continuous class with n variables and
// n equations (the chain x_i' = -x_i + x_{i-1}), n = 10^2 to 10^4, and a hybrid class with 10^3
// variables and a chart of m states (m = 10^2 and 10^3), each state with an entry action and a
// transition with a guard to the next. Baselines in the same run: the same text's lines written to a
// fresh writer (the output the writer cannot avoid), and the section's equation text alone
// (TideContinuous::GetText, which the writer calls).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/text_writer.h>
#include <tq/lang/ambient.h>
#include <tq/lang/expression.h>
#include <tq/model/model.h>
#include <tq/testing/class_scopes.h>
#include <tq/translate/alg_stm_proc.h>
#include <tq/translate/class_writer.h>
#include <tq/translate/equation_section.h>

#include "state_chain.h"

namespace {

using namespace tq;

using Switches = bench::ChainSwitches;

struct Fixture : bench::ChainBase {
  // n states with initial values; a continuous class gets the n equations of the chain, a hybrid
  // class a chart of m states.
  Fixture(bool hybrid, std::size_t n, std::size_t m) : ChainBase(n, "tq-bench-cw", hybrid ? "HEGI" : "CEGI") {
    if (!hybrid) {
      TideContinuous section(&db, cls, scopes);
      std::string message;
      compiled = section.CompileText(lines, message) == -1;
      return;
    }
    Owned<TActiveDynObjectClass> c = FetchSchemaAs<TActiveDynObjectClass>(&db, cls);
    std::unique_ptr<TVarProcessor> scope = scopes.MakeScope(*c);
    TAlgStmProc proc(scope.get());
    std::vector<TOID> states;
    for (std::size_t i = 1; i <= m; ++i) {
      Owned<TBChartNode> s = MakeOwned<TBChartNode>(&db);
      s->SetNameText("S" + std::to_string(i));
      s->SetKindCode(i == 1 ? "I " : "  ");
      s->Insert();
      compiled = proc.ParseText(s->EntryActions(), "x1 := x1 + " + std::to_string(i) + ";") && compiled;
      s->Update();
      c->Chart()->NL()->Append(s.get());
      states.push_back(s->Oid());
    }
    for (std::size_t i = 0; i < m; ++i) {
      Owned<TTransition> t = MakeOwned<TTransition>(&db);
      t->SetKindCode(" U");
      t->FromNode()->SetTarget(states[i]);
      t->ToNode()->SetTarget(states[(i + 1) % m]);
      std::string message;
      Owned<TExpression> guard = Own(TExpression::ParseText("x2 > " + std::to_string(i), &db, message, scope.get()));
      if (guard && OidIsNull(guard->Oid())) guard->Insert();
      compiled = guard != nullptr && compiled;
      if (guard) t->SetGuardOid(guard->Oid());
      t->Insert();
      c->Chart()->Transitions()->Append(t.get());
    }
    c->Update();
  }
  TStrings Write() {
    TStringsTextWriter writer;
    WriteClassText(&db, cls, writer, ClassWriterContext{&scopes, WriterSettings{}, nullptr});
    return writer.Lines();
  }
  bool compiled = true;
};

void RunWrite(benchmark::State& state, bool hybrid) {
  Switches switches;
  Fixture f(hybrid, hybrid ? 1000 : static_cast<std::size_t>(state.range(0)),
            hybrid ? static_cast<std::size_t>(state.range(0)) : 0);
  if (!f.compiled) {
    state.SkipWithError("the class could not be built");
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    TStrings text = f.Write();
    lines = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_WriteContinuousClass(benchmark::State& s) { RunWrite(s, false); }
void BM_WriteHybridClass(benchmark::State& s) { RunWrite(s, true); }

// Baseline: the finished text's lines written to a fresh writer.
void BM_Baseline_WriteLines(benchmark::State& state) {
  Switches switches;
  Fixture f(false, static_cast<std::size_t>(state.range(0)), 0);
  const TStrings text = f.Write();
  for (auto _ : state) {
    TStringsTextWriter writer;
    for (const std::string& line : text) writer.WriteLn(line);
    benchmark::DoNotOptimize(writer.Lines().data());
  }
}

// Baseline: the equation text of the section alone.
void BM_Baseline_SectionText(benchmark::State& state) {
  Switches switches;
  Fixture f(false, static_cast<std::size_t>(state.range(0)), 0);
  for (auto _ : state) {
    TideContinuous section(&f.db, f.cls, f.scopes);
    section.Load();
    EquationWriterModeScope writerMode;
    TStrings text = section.GetText();
    benchmark::DoNotOptimize(text.data());
  }
}

#define TQ_RUNS ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Baseline_WriteLines)->Arg(100)->Arg(1000)->Arg(10000) TQ_RUNS;
BENCHMARK(BM_Baseline_SectionText)->Arg(100)->Arg(1000)->Arg(10000) TQ_RUNS;
BENCHMARK(BM_WriteContinuousClass)->Arg(100)->Arg(1000)->Arg(10000) TQ_RUNS;
BENCHMARK(BM_WriteHybridClass)->Arg(100)->Arg(1000) TQ_RUNS;

}  // namespace

#include "language_main.h"
