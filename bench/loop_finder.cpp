// The algebraic-loop finder over n initial values with 3n dependencies (n = 10^3, 10^4, 10^5): an
// acyclic project (a chain n deep plus two forward references per formula) and one whose formulas
// form one cycle through all of them (the path reported holds n + 1 owners). Beside it in the same
// run: the reads the finder cannot avoid (every target and every initial-value tree loaded by id),
// and the byte-vector search it replaces (one n-byte vector per formula, over the same graph in
// memory, 10^3 and 10^4 only: 10^5 would need 10 GB). A third project has every formula call one
// user function whose body reads ten constants. Counters: ns per formula and the peak heap the
// analysis holds above what was allocated before it. Shapes: 0 acyclic, 1 one cycle, 2 one function.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/lang/funcall.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varref.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/formula_analyser.h>

// --- Heap accounting for this program: bytes in use and the peak since the last reset -------------
namespace {
std::atomic<std::size_t> g_inUse{0}, g_peak{0};
void Count(void* p) {
  if (p == nullptr) return;
  const std::size_t now = g_inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}
void Uncount(void* p) {
  if (p != nullptr) g_inUse.fetch_sub(malloc_usable_size(p));
}
void* Allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept {
  Uncount(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  Uncount(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Uncount(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Uncount(p);
  std::free(p);
}

namespace tq {
namespace {

testing::TempDir& Dir() {
  static testing::TempDir s("tqbench-loop");
  return s;
}

enum Shape { Acyclic = 0, OneCycle = 1, OneFunction = 2 };

// A project base with n constants and their initial values, kept open for the whole run.
struct Project {
  std::unique_ptr<TSchemaDatabase> db = std::make_unique<TSchemaDatabase>();
  std::vector<Owned<TVariable>> vars;
  std::vector<std::vector<int>> graph;  // formula -> the formulas its value reads (direct)
  std::size_t dependencies = 0;

  Project(Shape shape, int n) {
    const std::string path = Dir() / ("p" + std::to_string(shape) + "_" + std::to_string(n) + ".tqb");
    kernel::CreateTQBase(path);
    db->Open(path);
    OwnElementsScope own(true);
    std::mt19937 rng(42u + static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
      Owned<TVariable> v = MakeOwned<TConstant>(db.get());
      v->SetNameText("c" + std::to_string(i));
      v->SetTypeCode(1);
      v->Insert();
      vars.push_back(std::move(v));
    }
    graph.resize(static_cast<std::size_t>(n));
    TFunction* f = nullptr;
    Owned<TFunction> function;
    if (shape == OneFunction) {
      // f returns c0 + ... + c9 (read by every formula, so the project is acyclic only above c9).
      function = MakeOwned<TFunction>(db.get());
      function->SetNameText("f");
      function->SetResultType(1);
      function->Insert();
      TExpression* sum = Ref(0);
      for (int k = 1; k < 10; ++k) sum = Op(sum, Ref(k));
      Owned<TReturnStm> ret = MakeOwned<TReturnStm>(db.get());
      ret->SetExprOid(Store(sum));
      ret->Insert();
      function->Body()->Append(ret.get());
      f = function.get();
    }
    for (int i = 0; i < n; ++i) {
      std::vector<int> deps;
      if (shape == OneFunction) {
        if (i >= 10) deps = {(i + 1) % n < 10 ? -1 : (i + 1) % n};
      } else {
        // The next formula (c(n-1) reads c0 in the cycle), then two further ahead.
        if (i + 1 < n)
          deps.push_back(i + 1);
        else if (shape == OneCycle)
          deps.push_back(0);
        for (int k = 0; k < 2 && i + 2 < n; ++k) deps.push_back(std::uniform_int_distribution<int>(i + 1, n - 1)(rng));
      }
      deps.erase(std::remove(deps.begin(), deps.end(), -1), deps.end());
      TExpression* e = deps.empty() ? Lit() : Ref(deps[0]);
      for (std::size_t k = 1; k < deps.size(); ++k) e = Op(e, Ref(deps[k]));
      if (shape == OneFunction && i >= 10) {
        Owned<TFunCall> call = MakeOwned<TFunCall>(db.get());
        call->SetCall(0, db->LoadObject(f->Oid()), {});
        e = Op(e, call.release());
        for (int k = 0; k < 10; ++k) deps.push_back(k);
      }
      vars[static_cast<std::size_t>(i)]->SetInitOid(Store(e));
      vars[static_cast<std::size_t>(i)]->Update();
      std::sort(deps.begin(), deps.end());
      deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
      dependencies += deps.size();
      graph[static_cast<std::size_t>(i)] = std::move(deps);
    }
  }

  TExpression* Ref(int i) {
    Owned<TVarRef> r = MakeOwned<TVarRef>(db.get());
    r->SetVar(vars[static_cast<std::size_t>(i)].get());
    return r.release();
  }
  TExpression* Lit() {
    Owned<TLiteral> l = MakeOwned<TLiteral>(db.get());
    l->SetLiteral(byteET, "1");
    return l.release();
  }
  TExpression* Op(TExpression* a, TExpression* b) {
    Owned<TOpResult> o = MakeOwned<TOpResult>(db.get());
    o->SetParts(op::Add, a, b);
    return o.release();
  }
  TOID Store(TExpression* root) {
    Owned<TExpression> r(root);
    r->Insert();
    return r->Oid();
  }
};

Project& P(Shape shape, int n) {
  // Kept for the whole run and never destroyed: its bases would otherwise be closed at exit after
  // the kernel's own state is gone (static destruction runs in reverse order of construction, and
  // the kernel's state is made by the first project).
  static auto* projects = new std::map<std::pair<int, int>, std::unique_ptr<Project>>;
  auto& p = (*projects)[{shape, n}];
  if (!p) p = std::make_unique<Project>(shape, n);
  return *p;
}

void Counters(benchmark::State& state, const Project& p, std::size_t peak) {
  const auto n = static_cast<double>(p.vars.size());
  state.counters["formulas"] = n;
  state.counters["deps"] = static_cast<double>(p.dependencies);
  state.counters["ns/formula"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

// The finder as the project check runs it: add one formula per constant, analyse.
void BM_LoopFinder_Analyse(benchmark::State& state) {
  Project& p = P(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t peak = 0, pathLength = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::size_t before = g_inUse.load();
    g_peak.store(before);
    {
      TFormulaAnalyser an;
      for (const auto& v : p.vars) an.AddFormula(v.get(), v->Oid(), v->InitOid());
      std::vector<d_Object*> path;
      ok = an.Analyse(path);
      pathLength = path.size();
    }
    peak = std::max(peak, g_peak.load() - before);
  }
  Counters(state, p, peak);
  state.counters["path"] = static_cast<double>(pathLength);
  state.counters["acyclic"] = ok ? 1 : 0;
}

// Baseline: only the reads, every target and every initial-value tree loaded by id and released.
void BM_LoopFinder_ReadsOnly(benchmark::State& state) {
  Project& p = P(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = g_inUse.load();
    g_peak.store(before);
    for (const auto& v : p.vars) {
      Owned<d_Object> target = Own(p.db->LoadObject(v->Oid()));
      Owned<TExpression> tree = TExpression::LoadOwned(p.db.get(), v->InitOid());
      benchmark::DoNotOptimize(tree.get());
    }
    peak = std::max(peak, g_peak.load() - before);
  }
  Counters(state, p, peak);
}

// Baseline: the byte-vector search over the same graph in memory (no reads at all).
void BM_LoopFinder_ByteVectors(benchmark::State& state) {
  Project& p = P(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  const std::size_t n = p.graph.size();
  std::size_t peak = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::size_t before = g_inUse.load();
    g_peak.store(before);
    {
      std::vector<std::vector<char>> dep(n, std::vector<char>(n, 0));
      for (std::size_t u = 0; u < n; ++u)
        for (int v : p.graph[u]) dep[u][static_cast<std::size_t>(v)] = 1;
      std::vector<char> state01(n, 0);
      // Iterative form of the recursive search (n deep would overflow the stack at 10^5).
      struct Frame {
        std::size_t f, i;
        std::vector<char> copy;
      };
      ok = true;
      for (std::size_t s = 0; s < n && ok; ++s) {
        if (state01[s] == 2) continue;
        std::vector<Frame> stack;
        state01[s] = 1;
        stack.push_back({s, 0, dep[s]});
        while (!stack.empty() && ok) {
          Frame& t = stack.back();
          while (t.i < n && t.copy[t.i] == 0) ++t.i;
          if (t.i == n) {
            state01[t.f] = 2;
            const std::size_t done = t.f;
            stack.pop_back();
            if (!stack.empty()) {
              Frame& parent = stack.back();
              for (std::size_t k = 0; k < n; ++k) dep[parent.f][k] = static_cast<char>(dep[parent.f][k] | dep[done][k]);
              ++parent.i;
            }
            continue;
          }
          const std::size_t w = t.i;
          if (w == t.f || state01[w] == 1)
            ok = false;
          else if (state01[w] == 2) {
            for (std::size_t k = 0; k < n; ++k) dep[t.f][k] = static_cast<char>(dep[t.f][k] | dep[w][k]);
            ++t.i;
          } else {
            state01[w] = 1;
            stack.push_back({w, 0, dep[w]});
          }
        }
      }
      benchmark::DoNotOptimize(dep.data());
    }
    peak = std::max(peak, g_peak.load() - before);
  }
  Counters(state, p, peak);
  state.counters["acyclic"] = ok ? 1 : 0;
}

void Sizes(benchmark::internal::Benchmark* b, bool large) {
  for (int shape : {Acyclic, OneCycle})
    for (int n : {1000, 10000, 100000})
      if (large || n <= 10000) b->Args({shape, n});
  if (large) b->Args({OneFunction, 10000})->Args({OneFunction, 100000});
  b->ArgNames({"shape", "n"})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LoopFinder_Analyse)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); });
BENCHMARK(BM_LoopFinder_ReadsOnly)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, true); });
BENCHMARK(BM_LoopFinder_ByteVectors)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, false); });

}  // namespace
}  // namespace tq

#include "language_main.h"
