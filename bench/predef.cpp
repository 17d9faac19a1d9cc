// Numerical predefined functions: INTEGRAL of a 10-node integrand (evaluations per second) and
// interpolation over a table of 10^4 points.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/lang/funcall.h>
#include <tq/lang/literal.h>
#include <tq/lang/pdf.h>
#include <tq/lang/value.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>

namespace {

using namespace tq;

// (x*x + 3*x) - sin(x): ten nodes (x, x, *, 3, x, *, +, x, sin, -). Each node hands its parent a new
// value as a tree walk does, so this costs what the node tree's own evaluation costs in values.
struct Node {
  virtual ~Node() = default;
  virtual std::unique_ptr<TtqValue> Eval() const = 0;
};
struct Var : Node {
  const double* x;
  explicit Var(const double* p) : x(p) {}
  std::unique_ptr<TtqValue> Eval() const override { return TtqValue::Create(*x); }
};
struct Lit : Node {
  double v;
  explicit Lit(double d) : v(d) {}
  std::unique_ptr<TtqValue> Eval() const override { return TtqValue::Create(v); }
};
struct Bin : Node {
  char op;
  std::unique_ptr<Node> l, r;
  Bin(char o, std::unique_ptr<Node> a, std::unique_ptr<Node> b) : op(o), l(std::move(a)), r(std::move(b)) {}
  std::unique_ptr<TtqValue> Eval() const override {
    double a = VariantToDouble(l->Eval()->Value()), b = VariantToDouble(r->Eval()->Value());
    return TtqValue::Create(op == '*' ? a * b : op == '+' ? a + b : a - b);
  }
};
struct Sin : Node {
  std::unique_ptr<Node> a;
  explicit Sin(std::unique_ptr<Node> n) : a(std::move(n)) {}
  std::unique_ptr<TtqValue> Eval() const override {
    return TtqValue::Create(std::sin(VariantToDouble(a->Eval()->Value())));
  }
};

std::unique_ptr<Node> TenNodes(const double* x) {
  auto v = [x] { return std::make_unique<Var>(x); };
  return std::make_unique<Bin>('-',
                               std::make_unique<Bin>('+', std::make_unique<Bin>('*', v(), v()),
                                                     std::make_unique<Bin>('*', std::make_unique<Lit>(3), v())),
                               std::make_unique<Sin>(v()));
}

// Runs INTEGRAL of f over [0, 1] and [0, 2] in turn (so no call can reuse the last) and reports the
// integrand evaluations per second and per call.
void RunIntegral(benchmark::State& state, const MathFunction& f, const std::int64_t& evals) {
  double upper = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PdfIntegral(f, 0, upper, 1E-10));
    upper = upper == 1 ? 2 : 1;
  }
  state.counters["evals_per_s"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
  state.counters["evals_per_call"] = double(evals) / double(state.iterations());
}

void BM_IntegralOfTenNodeTree(benchmark::State& state) {
  double x = 0;
  auto tree = TenNodes(&x);
  std::int64_t evals = 0;
  MathFunction f = IntegrandOf([&](double at) {
    x = at;
    ++evals;
    return tree->Eval();
  });
  RunIntegral(state, f, evals);
}
BENCHMARK(BM_IntegralOfTenNodeTree);

// INTEGRAL through the name context over a stored-node tree of ten nodes:
// sh(sin(cos(exp(abs(sin(cos(th(sqrt(abs(x)))))))))), nine calls and the reference to x.
void BM_IntegralOfCallNodeTree(benchmark::State& state) {
  testing::TempDir dir("tqbench");
  {
    d_Database db;
    testing::OpenFreshBase(db, dir / "b.tqb");
    TVarProcessor context;
    VarProcessorScope current(&context);
    Owned<TIndependentVar> x = MakeOwned<TIndependentVar>(&db);
    // GCC 12 reports a false -Wrestrict in the inlined string assignment here (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    x->SetValue("x");
#pragma GCC diagnostic pop
    x->SetShared(true);
    auto ref = [&](d_Object* target) {
      Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
      r->SetVar(target);
      return static_cast<TExpression*>(r.release());
    };
    auto call = [&](int code, TArgList args) {
      Owned<TFunCall> c = MakeOwned<TFunCall>(&db);
      c->SetCall(code, nullptr, std::move(args));
      return c;
    };
    TExpression* node = ref(x.get());
    for (int code : {pdf::ABS, pdf::SQRT, pdf::TH, pdf::COS, pdf::SIN, pdf::ABS, pdf::EXP, pdf::COS, pdf::SIN})
      node = call(code, {node}).release();
    Owned<TFunCall> integrand = call(pdf::SH, {node});
    std::int64_t evals = 0;
    MathFunction f = [&](double at) {
      x->value = at;
      ++evals;
      ValuePtr v = integrand->Evaluate();
      return ArgReal(*v);
    };
    if (state.range(0) == 0) {
      RunIntegral(state, f, evals);
    } else {
      // The whole call node integral(x, <tree>, 0, 1, 1E-10) evaluated through the context: the
      // method sees the same integrand, so it makes the same number of evaluations.
      auto lit = [&](const char* text) {
        Owned<TLiteral> l = MakeOwned<TLiteral>(&db);
        l->SetLiteral(realET, text);
        return static_cast<TExpression*>(l.release());
      };
      benchmark::DoNotOptimize(PdfIntegral(f, 0, 1, 1E-10));
      double perCall = double(evals);
      Owned<TFunCall> integral =
          call(pdf::INTEGRAL, {ref(x.get()), integrand.release(), lit("0"), lit("1"), lit("1E-10")});
      for (auto _ : state) benchmark::DoNotOptimize(integral->Evaluate());
      state.counters["evals_per_s"] =
          benchmark::Counter(perCall * double(state.iterations()), benchmark::Counter::kIsRate);
      state.counters["evals_per_call"] = perCall;
    }
    integrand.reset();
    db.CloseFile(false);
  }
}
BENCHMARK(BM_IntegralOfCallNodeTree)->Arg(0)->Arg(1);

// The same integrand as plain doubles: what the method itself costs around the evaluations.
void BM_IntegralOfPlainClosure(benchmark::State& state) {
  std::int64_t evals = 0;
  MathFunction f = [&](double x) {
    ++evals;
    return (x * x + 3 * x) - std::sin(x);
  };
  RunIntegral(state, f, evals);
}
BENCHMARK(BM_IntegralOfPlainClosure);

constexpr int kPoints = 10000;

MatrixPtr Table(double shift) {
  TMatrixData m(kPoints, 1);
  for (int i = 1; i <= kPoints; ++i) m.At(i, 1) = shift + i * 0.01;
  return std::make_shared<const TMatrixData>(std::move(m));
}
MatrixPtr Values(const MatrixPtr& x) {
  TMatrixData m(kPoints, 1);
  for (int i = 1; i <= kPoints; ++i) m.At(i, 1) = std::sin(x->At(i, 1));
  return std::make_shared<const TMatrixData>(std::move(m));
}

// 10^4 evaluations over one stored pair of 10^4-point tables (the cache finds them by identity).
void BM_InterpolSameTables(benchmark::State& state) {
  ClearInterpolCache();
  MatrixPtr x = Table(0), y = Values(x);
  for (auto _ : state)
    for (int k = 0; k < kPoints; ++k) benchmark::DoNotOptimize(PdfInterpol(x, y, 0.01 + k * 0.0099));
  state.counters["evals_per_s"] = benchmark::Counter(double(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpolSameTables)->Unit(benchmark::kMillisecond);

// One evaluation over new tables of equal contents each time (the cache finds them by contents).
void BM_InterpolEqualContents(benchmark::State& state) {
  ClearInterpolCache();
  MatrixPtr x = Table(0), y = Values(x);
  PdfInterpol(x, y, 1);
  std::vector<std::pair<MatrixPtr, MatrixPtr>> copies;
  for (int k = 0; k < 64; ++k)
    copies.emplace_back(std::make_shared<const TMatrixData>(*x), std::make_shared<const TMatrixData>(*y));
  std::size_t k = 0;
  for (auto _ : state) {
    auto& [cx, cy] = copies[k++ % copies.size()];
    benchmark::DoNotOptimize(PdfInterpol(cx, cy, 50.0));
  }
}
BENCHMARK(BM_InterpolEqualContents)->Unit(benchmark::kMicrosecond);

// One evaluation over tables never seen before: duplicate check, sort and spline set-up each time.
void BM_InterpolNewTables(benchmark::State& state) {
  ClearInterpolCache();
  std::vector<std::pair<MatrixPtr, MatrixPtr>> tables;
  for (int k = 0; k < 32; ++k) {
    MatrixPtr x = Table(k * 1000.0);
    tables.emplace_back(x, Values(x));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    auto& [x, y] = tables[k++ % tables.size()];
    benchmark::DoNotOptimize(PdfInterpol(x, y, x->At(5000, 1)));
  }
}
BENCHMARK(BM_InterpolNewTables)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "language_main.h"
