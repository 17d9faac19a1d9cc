// Checking a chain of n operators under a client context: each node's type is inferred once per
// check, so the cost grows with n (the times of the 1,000- and 10,000-operator chains differ by about
// 10; the time per operator rises somewhat once the tree outgrows the caches). Also the type and the
// evaluation of the same chains, for reference.
#include <benchmark/benchmark.h>

#include <tq/base/database.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varprocessor.h>
#include <tq/testing/trees.h>

namespace {

using namespace tq;

// ((1+1)*1+1)*1 ... with n operators, left-deep as the parser builds a+b+c.
Owned<TExpression> Chain(d_Database* db, int n) {
  TExpression* chain = testing::MakeLiteral(db, byteET, "1");
  for (int k = 0; k < n; ++k)
    chain = testing::MakeOp(db, k % 2 == 0 ? op::Add : op::Mul, chain, testing::MakeLiteral(db, byteET, "1"));
  return Own(chain);
}

void BM_CheckChain(benchmark::State& state) {
  d_Database db;
  TVarProcessor client;
  VarProcessorScope scope(&client);
  Owned<TExpression> tree = Chain(&db, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bool ok = tree->Check();
    benchmark::DoNotOptimize(ok);
  }
  state.counters["ns/operator"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckChain)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_TypeOfChain(benchmark::State& state) {
  d_Database db;
  TVarProcessor client;
  VarProcessorScope scope(&client);
  Owned<TExpression> tree = Chain(&db, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TExpType t = tree->GetExpType();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TypeOfChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EvaluateChain(benchmark::State& state) {
  d_Database db;
  TVarProcessor client;
  VarProcessorScope scope(&client);
  Owned<TExpression> tree = Chain(&db, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ValuePtr v = tree->Evaluate();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_EvaluateChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "language_main.h"
