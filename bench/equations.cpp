// The equation-system analysis (TtqEquationsSet::Analyse) on the families that matter, n = 10^2 to
// 10^5 equations: (a) a chain of states x_i' = -x_i + x_{i-1}; (b) a tridiagonal algebraic system
// y_{i-1} + y_i + y_{i+1} = i; (c) index 2, x_i' = y_i and x_i = i (every state differentiated);
// (e) random sparse systems, three variables an equation in shuffled order around a planted
// assignment. Each is timed with the fast matcher and, as the baseline in the same run, with the
// backtracking search first specified, where that finishes. (d) is the adversarial singular family
// (k-1 equations over the same k unknowns, two more over one further unknown): the search needs
// about k! steps, the fast analysis milliseconds; on (c) the search is exponential too. The matcher alone is timed too. Only Analyse is
// timed (the trees are built outside the clock); peak_rss_MB is the process's peak so far, so run
// one row alone (--benchmark_filter) to read the peak of that row; analyse_rss_MB is how much the
// first analysis of the row raised that peak above the trees it was given.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tq/base/database.h>
#include <tq/base/files.h>
#include <tq/base/kernel.h>
#include <tq/base/values.h>
#include <tq/lang/derivative.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/scanner.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/testing/fresh_base.h>
#include <tq/translate/equations_set.h>
#include <tq/translate/unknowns_matching.h>

namespace {

using namespace tq;

struct Fixture {
  Fixture() {
    testing::OpenFreshBase(db, dir / "b.tqb");
    scope = std::make_unique<Scope>();
  }
  ~Fixture() {
    vars.clear();
    scope.reset();
    if (db.IsOpen()) db.CloseBase(false);
  }
  // Every variable is an ordinary one (kind 1) named by its short string.
  class Scope : public TVarProcessor {
   public:
    TExpType GetVarType(d_Object*) override { return doubleET; }
    int GetVarKind(d_Object*) override { return 1; }
    std::string GetCodeName(d_Object* o) override {
      if (auto* s = dynamic_cast<d_ChStr*>(o)) return s->Value();
      return TVarProcessor::GetCodeName(o);
    }
  };
  // The variable objects v0..v(count-1) (transient: keyed by address, as unstored targets are).
  d_Object* Var(std::size_t i) {
    while (vars.size() <= i) {
      Owned<d_ChStr> v = MakeOwned<d_ChStr>(&db);
      v->SetValue("v" + std::to_string(vars.size()));
      vars.push_back(std::move(v));
    }
    return vars[i].get();
  }

  testing::TempDir dir{"tq-bench-eq"};
  d_Database db;
  std::unique_ptr<Scope> scope;
  std::vector<Owned<d_ChStr>> vars;
  LanguageScope language{"TQLKW", '"'};
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// Node makers (the caller owns the result).
TExpression* Ref(std::size_t v) {
  Owned<TVarRef> r = MakeOwned<TVarRef>(&Shared().db);
  r->SetVar(Shared().Var(v));
  return r.release();
}
TExpression* Deriv(std::size_t v) {
  Owned<TDerivative> d = MakeOwned<TDerivative>(&Shared().db);
  d->SetVar(static_cast<TAnyVarRef*>(Ref(v)), 1);
  return d.release();
}
TExpression* Num(double x) {
  Owned<TLiteral> l = MakeOwned<TLiteral>(&Shared().db);
  l->SetLiteral(doubleET, std::to_string(x));
  return l.release();
}
TExpression* Op(std::uint8_t code, TExpression* a, TExpression* b) {
  Owned<TOpResult> o = MakeOwned<TOpResult>(&Shared().db);
  o->SetParts(code, a, b);
  return o.release();
}
TExpression* Sum(const std::vector<std::size_t>& vars) {
  TExpression* e = Ref(vars[0]);
  for (std::size_t k = 1; k < vars.size(); ++k) e = Op(op::Add, e, Ref(vars[k]));
  return e;
}
void Add(TtqEquationsSet& set, TExpression* left, TExpression* right) { set.AddEquation(Own(left), Own(right)); }

enum Family { kChain, kTridiagonal, kIndex2, kRandom, kAdversarial };

void Build(TtqEquationsSet& set, Family family, std::size_t n) {
  switch (family) {
    case kChain:
      for (std::size_t i = 0; i < n; ++i) {
        TExpression* r = Op(op::Sub, Num(0), Ref(i));
        if (i > 0) r = Op(op::Add, r, Ref(i - 1));
        Add(set, Deriv(i), r);
      }
      break;
    case kTridiagonal:
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t> v;
        if (i > 0) v.push_back(i - 1);
        v.push_back(i);
        if (i + 1 < n) v.push_back(i + 1);
        Add(set, Sum(v), Num(static_cast<double>(i)));
      }
      break;
    case kIndex2:
      // x_i is v(2i), y_i is v(2i+1).
      for (std::size_t i = 0; i < n / 2; ++i) {
        Add(set, Deriv(2 * i), Ref(2 * i + 1));
        Add(set, Ref(2 * i), Num(static_cast<double>(i)));
      }
      break;
    case kRandom: {
      std::mt19937 rng(static_cast<std::uint32_t>(n));
      std::vector<std::size_t> perm(n);
      for (std::size_t i = 0; i < n; ++i) perm[i] = i;
      std::shuffle(perm.begin(), perm.end(), rng);
      std::uniform_int_distribution<std::size_t> any(0, n - 1);
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t> v{perm[i]};
        while (v.size() < 3 && n >= 3) {
          std::size_t c = any(rng);
          if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
        }
        std::shuffle(v.begin(), v.end(), rng);
        Add(set, Sum(v), Num(1));
      }
      break;
    }
    case kAdversarial: {
      // n is k: k-1 equations over v0..v(k-1), then two over vk.
      std::vector<std::size_t> block;
      for (std::size_t j = 0; j < n; ++j) block.push_back(j);
      for (std::size_t i = 0; i + 1 < n; ++i) Add(set, Sum(block), Num(static_cast<double>(i)));
      Add(set, Ref(n), Num(1));
      Add(set, Ref(n), Num(2));
      break;
    }
  }
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void RunAnalyse(benchmark::State& state, Family family, TtqEquationsSet::Matcher matcher) {
  Fixture& f = Shared();
  VarProcessorScope in(f.scope.get());
  const auto n = static_cast<std::size_t>(state.range(0));
  std::size_t rows = 0;
  bool ok = false;
  double growth = -1;
  for (auto _ : state) {
    auto set = std::make_unique<TtqEquationsSet>(&f.db);
    set->SetMatcher(matcher);
    Build(*set, family, n);
    const double before = PeakRssMb();
    auto start = std::chrono::steady_clock::now();
    ok = set->Analyse();
    auto stop = std::chrono::steady_clock::now();
    // The first analysis of a run in a fresh process raises the peak by what the analysis adds.
    if (growth < 0) growth = PeakRssMb() - before;
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    rows = set->Equations().size();
    benchmark::DoNotOptimize(ok);
  }
  state.counters["equations"] = static_cast<double>(rows);
  state.counters["solved"] = ok ? 1 : 0;
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["analyse_rss_MB"] = growth;
}

void BM_Analyse_Chain(benchmark::State& s) { RunAnalyse(s, kChain, TtqEquationsSet::Matcher::LexFirst); }
void BM_Analyse_Tridiagonal(benchmark::State& s) { RunAnalyse(s, kTridiagonal, TtqEquationsSet::Matcher::LexFirst); }
void BM_Analyse_Index2(benchmark::State& s) { RunAnalyse(s, kIndex2, TtqEquationsSet::Matcher::LexFirst); }
void BM_Analyse_RandomSparse(benchmark::State& s) { RunAnalyse(s, kRandom, TtqEquationsSet::Matcher::LexFirst); }
void BM_Analyse_AdversarialSingular(benchmark::State& s) {
  RunAnalyse(s, kAdversarial, TtqEquationsSet::Matcher::LexFirst);
}
void BM_Baseline_Backtracking_Chain(benchmark::State& s) {
  RunAnalyse(s, kChain, TtqEquationsSet::Matcher::Backtracking);
}
void BM_Baseline_Backtracking_Tridiagonal(benchmark::State& s) {
  RunAnalyse(s, kTridiagonal, TtqEquationsSet::Matcher::Backtracking);
}
void BM_Baseline_Backtracking_Index2(benchmark::State& s) {
  RunAnalyse(s, kIndex2, TtqEquationsSet::Matcher::Backtracking);
}
void BM_Baseline_Backtracking_AdversarialSingular(benchmark::State& s) {
  RunAnalyse(s, kAdversarial, TtqEquationsSet::Matcher::Backtracking);
}

#define TQ_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
#define TQ_TIMING ->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_Analyse_Chain) TQ_SIZES TQ_TIMING;
BENCHMARK(BM_Analyse_Tridiagonal) TQ_SIZES TQ_TIMING;
BENCHMARK(BM_Analyse_Index2) TQ_SIZES TQ_TIMING;
BENCHMARK(BM_Analyse_RandomSparse) TQ_SIZES TQ_TIMING;
BENCHMARK(BM_Analyse_AdversarialSingular)->DenseRange(8, 14, 2) TQ_TIMING;
BENCHMARK(BM_Baseline_Backtracking_Chain)->Arg(100)->Arg(1000)->Arg(10000) TQ_TIMING;
BENCHMARK(BM_Baseline_Backtracking_Tridiagonal)->Arg(100)->Arg(1000)->Arg(10000) TQ_TIMING;
// The search is exponential here already: every auxiliary equation first takes its state, and only the
// equations x_i = i, which come last, find theirs gone (2^(n/2) tries).
BENCHMARK(BM_Baseline_Backtracking_Index2)->Arg(20)->Arg(30)->Arg(40) TQ_TIMING;
BENCHMARK(BM_Analyse_Index2)->Arg(20)->Arg(30)->Arg(40) TQ_TIMING;
BENCHMARK(BM_Baseline_Backtracking_AdversarialSingular)
    ->DenseRange(6, 10, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The matcher alone on the incidence of the random family and of the adversarial one.
TIncidenceRows RandomRows(std::size_t n) {
  std::mt19937 rng(static_cast<std::uint32_t>(n));
  std::vector<std::int32_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = static_cast<std::int32_t>(i);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::uniform_int_distribution<std::int32_t> any(0, static_cast<std::int32_t>(n) - 1);
  TIncidenceRows rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& r = rows[i];
    r.push_back(perm[i]);
    while (r.size() < 3) {
      std::int32_t c = any(rng);
      if (std::find(r.begin(), r.end(), c) == r.end()) r.push_back(c);
    }
    std::shuffle(r.begin(), r.end(), rng);
  }
  return rows;
}

void BM_Matcher_RandomSparse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  TIncidenceRows rows = RandomRows(n);
  std::vector<std::int32_t> a;
  for (auto _ : state) benchmark::DoNotOptimize(LexFirstPerfectMatching(rows, static_cast<std::int32_t>(n), a));
}
BENCHMARK(BM_Matcher_RandomSparse) TQ_SIZES->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

#include "language_main.h"
