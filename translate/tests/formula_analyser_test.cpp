// The loop finder over stored initial values: the path it reports, dependencies through type sizes
// and user-function bodies (recursive ones included), and every statement form a body may use.
#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TQ_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ_HEAP_HOOKS 1
#endif
#endif
#ifdef TQ_HEAP_HOOKS
// The sanitizer's allocator interface (its header does not come with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <limits>

#include <tq/base/kernel_testing.h>
#include <tq/base/memos.h>
#include <tq/base/record_codec.h>

#include "loop_fixture.h"

namespace tq::testing {
namespace {

using Names = std::vector<std::string>;

class FormulaAnalyserTest : public LoopTest {
 protected:
  // c := m[1,1] where m's rows are sized by c, m := d + 0, d := 2, e := e: a cycle through a type's
  // size and one of a formula with itself.
  const Names& SizedCycle() {
    MatrixRows("m", R("c"));
    Init("c", Idx("m", Num(1), Num(1)));
    Init("m", Add(R("d"), Num(0)));
    Init("d", Num(2));
    Init("e", R("e"));
    static const Names names = {"d", "m", "c", "e"};
    return names;
  }
  struct Run {
    bool ok = false;
    Names path;
    std::vector<std::vector<std::int32_t>> dependencies;
    std::uint64_t reads = 0;
  };
  // Analyses the formulas add puts in (the i-th of names), counting the records read.
  Run AnalyseCounted(const Names& names, const std::function<void(TFormulaAnalyser&, std::size_t)>& add) {
    Run r;
    TFormulaAnalyser an;
    kernel::testing::ResetCounters(db->Handle1(), db->Handle2());
    for (std::size_t i = 0; i < names.size(); ++i) add(an, i);
    std::vector<d_Object*> path;
    r.ok = an.Analyse(path);
    r.reads = kernel::testing::GetCounters(db->Handle1(), db->Handle2()).reads;
    for (d_Object* o : path) r.path.push_back(NameOf(o));
    for (std::int32_t i = 0; i < an.Count(); ++i) r.dependencies.push_back(an.Formula(i).Dependencies());
    EXPECT_NE(an.Formula(0).Target(), nullptr);
    return r;
  }
};

TEST_F(FormulaAnalyserTest, ReportsTheSearchPathOfTheFirstCycle) {
  struct Case {
    const char* what;
    std::function<void(FormulaAnalyserTest&)> build;
    Names formulas;
    bool ok;
    Names path;
  };
  const std::vector<Case> cases = {
      {"two formulas on one cycle",
       [](FormulaAnalyserTest& t) {
         t.Init("a", t.Add(t.R("b"), t.Num(1)));
         t.Init("b", t.Mul(t.R("a"), t.Num(2)));
       },
       {"a", "b"},
       false,
       {"a", "b", "a"}},
      {"a formula on its own target is reported once",
       [](FormulaAnalyserTest& t) { t.Init("a", t.Add(t.R("a"), t.Num(1))); },
       {"a"},
       false,
       {"a"}},
      {"the prefix that leads to the cycle is reported",
       [](FormulaAnalyserTest& t) {
         t.Init("c", t.R("a"));
         t.Init("a", t.R("b"));
         t.Init("b", t.R("a"));
       },
       {"c", "a", "b"},
       false,
       {"a", "b", "a", "c"}},
      {"a self loop below the start",
       [](FormulaAnalyserTest& t) {
         t.Init("p", t.R("q"));
         t.Init("q", t.Add(t.R("r"), t.R("q")));
         t.Init("r", t.Num(3));
       },
       {"p", "q", "r"},
       false,
       {"q", "p"}},
      {"dependencies are searched in ascending order",
       [](FormulaAnalyserTest& t) {
         // a depends on c and b; b closes the cycle first because it was added first.
         t.Init("a", t.Add(t.R("c"), t.R("b")));
         t.Init("b", t.R("a"));
         t.Init("c", t.R("a"));
       },
       {"a", "b", "c"},
       false,
       {"a", "b", "a"}},
      {"a diamond without a cycle",
       [](FormulaAnalyserTest& t) {
         t.Init("a", t.Add(t.R("b"), t.R("c")));
         t.Init("b", t.R("d"));
         t.Init("c", t.Mul(t.R("d"), t.R("d")));
         t.Init("d", t.Num(1));
       },
       {"a", "b", "c", "d"},
       true,
       {}},
      {"references inside conditionals and indexes count",
       [](FormulaAnalyserTest& t) {
         t.Init("a", t.If(t.R("c"), t.Num(1), t.Idx("m", t.R("i"), t.Num(1))));
         t.Init("i", t.R("a"));
       },
       {"a", "i"},
       false,
       {"a", "i", "a"}},
      {"a variable without a formula is no dependency",
       [](FormulaAnalyserTest& t) { t.Init("a", t.Add(t.R("x"), t.R("y"))); },
       {"a"},
       true,
       {}},
      {"no formulas", [](FormulaAnalyserTest&) {}, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.build(*this);
    Names path{"stale"};
    EXPECT_EQ(Analyse(c.formulas, &path), c.ok);
    EXPECT_EQ(path, c.path);
  }
}

// Every formula of a target counts for a formula that names it, whichever was added first, and
// what the walk of one formula met never shows in another's.
TEST_F(FormulaAnalyserTest, AFormulaDependsOnEveryFormulaOfTheTargetsItNames) {
  Init("a", R("b"));
  Init("b", Num(1));
  Init("c", Add(R("a"), R("b")));
  Init("z", R("c"));  // read as a second formula of b
  TFormulaAnalyser an;
  for (const char* n : {"a", "b", "c"}) an.AddFormula(V(n), V(n)->Oid(), V(n)->InitOid());
  an.AddFormula(V("b"), V("b")->Oid(), V("z")->InitOid());
  std::vector<d_Object*> path;
  EXPECT_FALSE(an.Analyse(path));
  EXPECT_EQ(an.Formula(0).Dependencies(), (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(an.Formula(1).Dependencies().empty());
  EXPECT_EQ(an.Formula(2).Dependencies(), (std::vector<std::int32_t>{0, 1, 3}));
  EXPECT_EQ(an.Formula(3).Dependencies(), (std::vector<std::int32_t>{2}));
  Names names;
  for (d_Object* o : path) names.push_back(NameOf(o));
  EXPECT_EQ(names, (Names{"a", "c", "b", "a"}));
}

TEST_F(FormulaAnalyserTest, StatesAfterTheSearch) {
  // d is done before the search meets the cycle a -> b -> a; the cycle's formulas go back to 0.
  Init("d", Num(1));
  Init("a", Add(R("d"), R("b")));
  Init("b", R("a"));
  Init("e", R("d"));
  TFormulaAnalyser an;
  Names path;
  EXPECT_FALSE(Analyse({"d", "a", "b", "e"}, &path, &an));
  EXPECT_EQ(path, (Names{"a", "b", "a"}));
  EXPECT_FALSE(an.LastResult());
  EXPECT_EQ(an.Formula(0).State(), TFormula::Done);
  EXPECT_EQ(an.Formula(1).State(), TFormula::NotVisited);
  EXPECT_EQ(an.Formula(2).State(), TFormula::NotVisited);
  EXPECT_EQ(an.Formula(3).State(), TFormula::NotVisited);  // never reached
  EXPECT_EQ(an.Formula(1).Dependencies(), (std::vector<std::int32_t>{0, 2}));
  // The path's objects are the owners the caller gave.
  std::vector<d_Object*> owners;
  EXPECT_FALSE(an.Analyse(owners));
  ASSERT_EQ(owners.size(), 3u);
  EXPECT_EQ(owners[0], V("a"));
  EXPECT_EQ(owners[1], V("b"));
}

TEST_F(FormulaAnalyserTest, FollowsTheSizeExpressionsOfTheTargetsType) {
  // m: matrix[c, 2]; c := m[1, 1].
  MatrixRows("m", R("c"));
  Init("c", Idx("m", Num(1), Num(1)));
  Init("m", Num(0));
  Names path;
  EXPECT_FALSE(Analyse({"m", "c"}, &path));
  EXPECT_EQ(path, (Names{"m", "c", "m"}));
  // A size given by a literal is no dependency.
  Reset();
  MatrixRows("m", Num(3));
  Init("c", Idx("m", Num(1), Num(1)));
  Init("m", Num(0));
  EXPECT_TRUE(Analyse({"m", "c"}, &path));
}

// A formula whose owner is its own target, given loaded, answers as one whose target is loaded by
// id: the same dependencies (the type's sizes included) and the same path, without reading the
// targets again.
TEST_F(FormulaAnalyserTest, AnOwnFormulaAnswersAsOneLoadedById) {
  const Names& names = SizedCycle();
  auto run = [&](bool own) {
    return AnalyseCounted(names, [&](TFormulaAnalyser& an, std::size_t i) {
      TVariable* v = V(names[i]);
      if (own)
        an.AddOwnFormula(v, v->InitOid());
      else
        an.AddFormula(v, v->Oid(), v->InitOid());
    });
  };
  const Run byId = run(false), own = run(true);
  EXPECT_FALSE(own.ok);
  EXPECT_EQ(own.ok, byId.ok);
  EXPECT_EQ(own.path, byId.path);
  EXPECT_EQ(own.path, (Names{"m", "c", "m"}));
  EXPECT_EQ(own.dependencies, byId.dependencies);
  EXPECT_LT(own.reads, byId.reads);
  // An object that is not stored has no target, as one loaded by an unassigned id would not.
  Owned<TVariable> loose = MakeOwned<TConstant>(db.get());
  TFormulaAnalyser an;
  an.AddOwnFormula(loose.get(), V("d")->InitOid());
  EXPECT_EQ(an.Formula(0).Target(), nullptr);
  std::vector<d_Object*> path;
  EXPECT_TRUE(an.Analyse(path));
}

TEST_F(FormulaAnalyserTest, AnOwnFormulaGivenItsTreeAnswersAsOneLoadedById) {
  const Names& names = SizedCycle();
  std::vector<Owned<TExpression>> trees;
  for (const std::string& n : names) trees.push_back(TExpression::LoadOwned(db.get(), V(n)->InitOid()));
  auto run = [&](bool given) {
    return AnalyseCounted(names, [&](TFormulaAnalyser& an, std::size_t i) {
      an.AddOwnFormula(V(names[i]), V(names[i])->InitOid(), given ? trees[i].get() : nullptr);
    });
  };
  const Run byId = run(false), given = run(true);
  EXPECT_FALSE(given.ok);
  EXPECT_EQ(given.path, byId.path);
  EXPECT_EQ(given.path, (Names{"m", "c", "m"}));
  EXPECT_EQ(given.dependencies, byId.dependencies);
  // The size expression of m's type is still read by id; the four value trees are not read again.
  EXPECT_LE(given.reads + 4, byId.reads);
}

TEST_F(FormulaAnalyserTest, FollowsUserFunctionBodies) {
  // a := f(); f returns k; k := a.
  TFunction* f = Function("f");
  Owned<TReturnStm> ret = Return(R("k"));
  Function("f", {ret.get()});
  Init("a", Call(f));
  Init("k", R("a"));
  Names path;
  EXPECT_FALSE(Analyse({"a", "k"}, &path));
  EXPECT_EQ(path, (Names{"a", "k", "a"}));
  // Each body is walked once, however many formulas call it.
  Init("b", Add(Call(f), Call(f)));
  TFormulaAnalyser an;
  EXPECT_FALSE(Analyse({"b", "a", "k"}, &path, &an));
  // b reads k through f.
  EXPECT_EQ(path, (Names{"k", "a", "k", "b"}));
  EXPECT_EQ(an.FunctionsWalked(), 1u);
}

TEST_F(FormulaAnalyserTest, RecursiveFunctionsTerminate) {
  // f(x) := f(x) + g(); g() := f(1) * k: mutually recursive, and k := a, a := f(2).
  TFunction* f = Function("f");
  TFunction* g = Function("g");
  Owned<TReturnStm> rf = Return(Add(Call(f, {R("x")}), Call(g)));
  Owned<TReturnStm> rg = Return(Mul(Call(f, {Num(1)}), R("k")));
  Function("f", {rf.get()});
  Function("g", {rg.get()});
  Init("a", Call(f, {Num(2)}));
  Init("k", R("a"));
  Init("z", Call(g));
  Names path;
  TFormulaAnalyser an;
  EXPECT_FALSE(Analyse({"z", "a", "k"}, &path, &an));
  // z reads k through g.
  EXPECT_EQ(path, (Names{"k", "a", "k", "z"}));
  EXPECT_EQ(an.FunctionsWalked(), 2u);
  // Without the formula of k, the recursion alone is no cycle.
  EXPECT_TRUE(Analyse({"z", "a"}, &path));
  EXPECT_TRUE(path.empty());
}

// Every statement form that can use k in the body of f makes a := f() depend on k (k := a closes the
// cycle); forms that do not use it make none.
TEST_F(FormulaAnalyserTest, EveryStatementFormOfABodyCounts) {
  using Body = std::function<std::vector<d_Object*>(FormulaAnalyserTest&, std::vector<Owned<d_Object>>&)>;
  struct Case {
    const char* what;
    Body body;
    bool cycle;
  };
  auto keep = [](std::vector<Owned<d_Object>>& kept, auto&& stm) {
    d_Object* raw = stm.get();
    kept.emplace_back(stm.release());
    return raw;
  };
  const std::vector<Case> cases = {
      {"assignment value",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TAssignStm>();
         s->Target()->SetTarget(t.V("x")->Oid());
         s->SetExprOid(t.Store(t.R("k")));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"assignment target only",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TAssignStm>();
         s->Target()->SetTarget(t.V("k")->Oid());
         s->SetExprOid(t.Store(t.Num(1)));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       false},
      {"return value",
       [&](FormulaAnalyserTest& t, auto& kept) { return std::vector<d_Object*>{keep(kept, t.Return(t.R("k")))}; },
       true},
      {"FOR bound",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TLoopStm>();
         s->SetFromOid(t.Store(t.Num(1)));
         s->SetToOid(t.Store(t.R("k")));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"WHILE condition",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TLoopStm>();
         s->SetWhileOid(t.Store(t.R("k")));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"loop body",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TLoopStm>();
         s->Body()->Append(keep(kept, t.Return(t.R("k"))));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"ELSIF condition",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto first = t.S<TIfAlt>();
         first->SetCondOid(t.Store(t.R("c")));
         first->Insert();
         auto second = t.S<TIfAlt>();
         second->SetCondOid(t.Store(t.R("k")));
         second->Insert();
         auto s = t.S<TIfStm>();
         s->Alts()->Append(keep(kept, first));
         s->Alts()->Append(keep(kept, second));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"ELSE statements",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TIfStm>();
         s->ElseStms()->Append(keep(kept, t.Return(t.R("k"))));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"CASE selector",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TCaseStm>();
         s->Selector()->SetTarget(t.V("k")->Oid());
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"WHEN choice",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto when = t.S<TWhenAlt>();
         t.AppendTree(when->Choices(), t.R("k"));
         when->Insert();
         auto s = t.S<TCaseStm>();
         s->Selector()->SetTarget(t.V("x")->Oid());
         s->Alts()->Append(keep(kept, when));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"OTHERS statements",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TCaseStm>();
         s->Selector()->SetTarget(t.V("x")->Oid());
         s->Others()->Append(keep(kept, t.Return(t.R("k"))));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"procedure-call argument",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TProcCall>();
         s->SetProcCode(301);
         t.AppendTree(s->Args(), t.R("k"));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"called procedure's body",
       [&](FormulaAnalyserTest& t, auto& kept) {
         TFunction* p = t.Function("p", {keep(kept, t.Return(t.R("k")))});
         auto s = t.S<TProcCall>();
         s->Proc()->SetTarget(p->Oid());
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"EXIT WHEN condition",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto exit = t.S<TExitStm>();
         exit->SetCondOid(t.Store(t.R("k")));
         exit->Insert();
         auto s = t.S<TLoopStm>();
         s->Body()->Append(keep(kept, exit));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"SEND argument",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TSendStm>();
         s->Signal()->SetTarget(t.V("sig")->Oid());
         t.AppendTree(s->Args(), t.R("k"));
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       true},
      {"SEND of k itself",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto s = t.S<TSendStm>();
         s->Signal()->SetTarget(t.V("k")->Oid());
         s->Insert();
         return std::vector<d_Object*>{keep(kept, s)};
       },
       false},
      {"a comment and a stored string",
       [&](FormulaAnalyserTest& t, auto& kept) {
         auto c = t.S<TComment>();
         c->Text()->SetValue("k");
         c->Insert();
         Owned<d_ChStr> str = MakeOwned<d_ChStr>(t.db.get());
         str->SetValue("k");
         str->Insert();
         return std::vector<d_Object*>{keep(kept, c), keep(kept, str)};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::vector<Owned<d_Object>> kept;
    const std::vector<d_Object*> body = c.body(*this, kept);
    TFunction* f = Function("f", body);
    Init("a", Call(f));
    Init("k", R("a"));
    Names path;
    EXPECT_EQ(Analyse({"a", "k"}, &path), !c.cycle);
    EXPECT_EQ(path, (c.cycle ? Names{"a", "k", "a"} : Names{}));
  }
}

// Long chains of formulas and deeply nested bodies are walked without recursion.
TEST_F(FormulaAnalyserTest, LongChainsAndDeepNestingNeedNoStack) {
  constexpr int kChain = 20000, kDepth = 5000;
  // f: loop loop ... return k; end loop ... (kDepth deep)
  Owned<TReturnStm> inner = Return(R("k"));
  std::vector<Owned<TLoopStm>> loops;
  d_Object* below = inner.get();
  for (int i = 0; i < kDepth; ++i) {
    loops.push_back(S<TLoopStm>());
    loops.back()->Body()->Append(below);
    loops.back()->Insert();
    below = loops.back().get();
  }
  TFunction* f = Function("f", {below});
  // c0 := f() (which reads k); k := c1; c(i) := c(i+1); the last one := c0.
  Names names;
  for (int i = 0; i < kChain; ++i) names.push_back("c" + std::to_string(i));
  names.push_back("k");
  Init("c0", Call(f));
  for (int i = 1; i < kChain; ++i)
    Init(names[static_cast<std::size_t>(i)], R(i + 1 < kChain ? names[static_cast<std::size_t>(i + 1)] : "c0"));
  Init("k", R("c1"));
  Names path;
  EXPECT_FALSE(Analyse(names, &path));
  // c0 -> k -> c1 -> c2 ... -> c(n-1) -> c0
  ASSERT_EQ(path.size(), static_cast<std::size_t>(kChain) + 2);
  EXPECT_EQ(path.front(), "c0");
  EXPECT_EQ(path[1], "c" + std::to_string(kChain - 1));
  EXPECT_EQ(path[path.size() - 2], "k");
  EXPECT_EQ(path.back(), "c0");
  EXPECT_EQ(NamesOf(CollectExpressionVars(TExpression::LoadOwned(db.get(), V("c0")->InitOid()).get())), (Names{"k"}));
}

// The heap in use while the analysis runs, and its peak: counted through the hooks of the
// AddressSanitizer the test build runs under.
#ifdef TQ_HEAP_HOOKS
namespace heap {
std::atomic<std::int64_t> inUse{0}, peak{0};
std::atomic<bool> counting{false};
void OnMalloc(const volatile void*, std::size_t size) {
  if (!counting.load(std::memory_order_relaxed)) return;
  const std::int64_t now = inUse.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
}
void OnFree(const volatile void* p) {
  if (!counting.load(std::memory_order_relaxed) || p == nullptr) return;
  inUse.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}
}  // namespace heap
#endif

// A chain of 10^5 formulas (each reading the next, the last closing a cycle) is analysed under a
// peak heap far below what one byte per pair of formulas would take (10^10 bytes): the memory grows
// with the formulas and their dependencies.
TEST_F(FormulaAnalyserTest, AHundredThousandFormulasStayUnderTheirMemoryBound) {
#ifndef TQ_HEAP_HOOKS
  GTEST_SKIP() << "the heap is measured under AddressSanitizer";
#else
  constexpr int kChain = 100000;
  Names names;
  names.reserve(kChain);
  for (int i = 0; i < kChain; ++i) names.push_back("c" + std::to_string(i));
  for (int i = 0; i < kChain; ++i)
    Init(names[static_cast<std::size_t>(i)], R(names[static_cast<std::size_t>((i + 1) % kChain)]));
  static bool installed = __sanitizer_install_malloc_and_free_hooks(&heap::OnMalloc, &heap::OnFree) != 0;
  ASSERT_TRUE(installed);
  heap::inUse = 0;
  heap::peak = 0;
  heap::counting = true;
  std::size_t pathLength = 0;
  bool acyclic = true;
  {
    TFormulaAnalyser a;
    for (const std::string& n : names) a.AddFormula(V(n), V(n)->Oid(), V(n)->InitOid());
    std::vector<d_Object*> path;
    acyclic = a.Analyse(path);
    pathLength = path.size();
  }
  heap::counting = false;
  EXPECT_FALSE(acyclic);
  EXPECT_EQ(pathLength, static_cast<std::size_t>(kChain) + 1);
  // About 900 bytes a formula (the loaded target and tree it keeps): 400 MB is far above that and
  // far below the 10 GB of the byte vectors.
  EXPECT_LT(heap::peak.load(), std::int64_t{400} << 20) << "peak " << (heap::peak.load() >> 20) << " MB";
  std::cout << "peak heap of the analysis: " << (heap::peak.load() >> 20) << " MB for " << kChain << " formulas\n";
#endif
}

// Ids that name nothing, or something else than their field says, contribute no dependency and
// stop nothing: the rest of the walk goes on.
TEST_F(FormulaAnalyserTest, DamagedReferencesAreSkipped) {
  auto gone = [&](TExpression* e) {
    const TOID id = Store(e);
    TExpression::DeleteStored(db.get(), id);
    return id;
  };
  // f: [<deleted statement>, <stored string>, p(k) where p is a variable, return k]
  Owned<TReturnStm> deleted = Return(R("k"));
  Owned<d_ChStr> str = MakeOwned<d_ChStr>(db.get());
  str->SetValue("text");
  str->Insert();
  auto call = S<TProcCall>();
  call->Proc()->SetTarget(V("notAProcedure")->Oid());
  call->Insert();
  Owned<TReturnStm> ret = Return(R("k"));
  TFunction* f = Function("f", {deleted.get(), str.get(), call.get(), ret.get()});
  deleted->Delete();
  // a := f() + <the type of b damaged>; b's value is gone; e's value is a stored string.
  Init("a", Call(f));
  V("b")->SetInitOid(gone(Num(1)));
  V("b")->Update();
  V("e")->SetInitOid(str->Oid());
  V("e")->Update();
  // A matrix type record: type, name id, rows, columns.
  auto matrix = [](std::int32_t rows) {
    std::vector<std::uint8_t> b(16, 0);
    PutLE<std::int32_t>(b.data(), matrixET);
    PutLE<std::int32_t>(b.data() + 8, rows);
    PutLE<std::int32_t>(b.data() + 12, 2);
    return b;
  };
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{1, 2, 3},                   // too short
        matrix(std::numeric_limits<std::int32_t>::min()),     // a count that names no id
        matrix(-static_cast<std::int32_t>(gone(R("k"))))}) {  // a size tree that is gone
    Owned<d_AMemo> memo = MakeOwned<d_AMemo>(db.get());
    memo->Subtype = memo_subtype::TypeDef;
    memo->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    memo->Insert();
    V("b")->SetTypeDefOid(memo->Oid());
    V("b")->Update();
    Init("k", R("a"));
    Names path;
    EXPECT_FALSE(Analyse({"a", "b", "e", "k"}, &path));
    EXPECT_EQ(path, (Names{"a", "k", "a"}));
    EXPECT_TRUE(Analyse({"b", "e"}, &path));
  }
  // A loop that holds itself (a damaged base) is walked once.
  auto loop = S<TLoopStm>();
  loop->Insert();
  loop->Body()->Append(loop.get());
  loop->Body()->Append(ret.get());
  Function("g", {loop.get()});
  Init("c", Call(Function("g")));
  Init("k", R("c"));
  Names path;
  EXPECT_FALSE(Analyse({"c", "k"}, &path));
  EXPECT_EQ(path, (Names{"c", "k", "c"}));
  EXPECT_EQ(NamesOf(CollectStatementVars(Function("g")->Body())), (Names{"k"}));
  // A formula without an owner depends on nothing and is reported as nothing.
  TFormulaAnalyser an;
  an.AddFormula(nullptr, V("a")->Oid(), V("a")->InitOid());
  std::vector<d_Object*> owners;
  EXPECT_TRUE(an.Analyse(owners));
  EXPECT_TRUE(an.Formula(0).Dependencies().empty());
}

// Each formula is read in its owner's base.
TEST_F(FormulaAnalyserTest, FormulasOfTwoBases) {
  Init("a", Num(1));
  // A second base with x := y, y := x.
  const std::string path2 = dir / "second.tqb";
  ASSERT_TRUE(kernel::CreateTQBase(path2));
  TSchemaDatabase db2;
  db2.Open(path2);
  {
    Owned<TVariable> x = MakeOwned<TConstant>(&db2), y = MakeOwned<TConstant>(&db2);
    x->SetNameText("x");
    y->SetNameText("y");
    x->Insert();
    y->Insert();
    auto ref = [&](TVariable* v) {
      Owned<TVarRef> r = MakeOwned<TVarRef>(&db2);
      r->SetVar(v);
      r->Insert();
      return r->Oid();
    };
    x->SetInitOid(ref(y.get()));
    y->SetInitOid(ref(x.get()));
    x->Update();
    y->Update();
    TFormulaAnalyser an;
    an.AddFormula(V("a"), V("a")->Oid(), V("a")->InitOid());
    an.AddFormula(x.get(), x->Oid(), x->InitOid());
    an.AddFormula(y.get(), y->Oid(), y->InitOid());
    std::vector<d_Object*> owners;
    EXPECT_FALSE(an.Analyse(owners));
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[0], x.get());
    EXPECT_EQ(owners[1], y.get());
    // Ids are looked up in their own base only (fresh bases hand out the same ids: a and x share
    // theirs).
    EXPECT_TRUE(an.Formula(0).Dependencies().empty());
    EXPECT_EQ(an.Formula(1).Dependencies(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(an.Formula(2).Dependencies(), (std::vector<std::int32_t>{1}));
  }
  db2.CloseBase(false);
}

TEST_F(FormulaAnalyserTest, CollectorsListEachVariableOnceInOrder) {
  // a + b*a
  Owned<TExpression> e(Add(R("a"), Mul(R("b"), R("a"))));
  EXPECT_EQ(NamesOf(CollectExpressionVars(e.get())), (Names{"a", "b"}));
  EXPECT_TRUE(CollectExpressionVars(nullptr).empty());

  // m[i, j] + f(c) with f recursive: return f(k) + IF d THEN m ELSE e; iteration literals and
  // literals give nothing.
  TFunction* f = Function("f");
  Owned<TReturnStm> ret = Return(Add(Call(f, {R("k")}), If(R("d"), R("m"), R("e"))));
  Function("f", {ret.get()});
  Owned<TIterParam> ip = MakeOwned<TIterParam>(db.get());
  ip->SetValue("i");
  Owned<TIteration> iter = MakeOwned<TIteration>(db.get());
  iter->SetParts(ip.release(), Num(1), R("hidden"), nullptr, nullptr, nullptr, R("hidden2"));
  Owned<TExpression> e2(Add(Add(Idx("m", R("i"), R("j")), Call(f, {R("c")})), iter.release()));
  e2->Insert();
  EXPECT_EQ(NamesOf(CollectExpressionVars(e2.get())), (Names{"m", "i", "j", "c", "k", "d", "e"}));

  // A statement list: x := p; loop exit when q; end loop; proc(r); send s(t); call of procedure pr
  // whose body returns u; CASE on w.
  auto assign = S<TAssignStm>();
  assign->Target()->SetTarget(V("x")->Oid());
  assign->SetExprOid(Store(R("p")));
  assign->Insert();
  auto exit = S<TExitStm>();
  exit->SetCondOid(Store(R("q")));
  exit->Insert();
  auto loop = S<TLoopStm>();
  loop->Body()->Append(exit.get());
  loop->Insert();
  auto call = S<TProcCall>();
  call->SetProcCode(301);
  AppendTree(call->Args(), R("r"));
  call->Insert();
  auto send = S<TSendStm>();
  send->Signal()->SetTarget(V("s")->Oid());
  AppendTree(send->Args(), R("t"));
  send->Insert();
  Owned<TReturnStm> ru = Return(R("u"));
  TFunction* pr = Function("pr", {ru.get()});
  auto user = S<TProcCall>();
  user->Proc()->SetTarget(pr->Oid());
  user->Insert();
  auto cs = S<TCaseStm>();
  cs->Selector()->SetTarget(V("w")->Oid());
  cs->Insert();
  Owned<d_List> list = MakeOwned<d_List>(db.get());
  for (d_Object* s :
       std::vector<d_Object*>{assign.get(), loop.get(), call.get(), send.get(), user.get(), cs.get(), user.get()})
    list->Append(s);
  list->Insert();
  EXPECT_EQ(NamesOf(CollectStatementVars(list.get())), (Names{"p", "q", "r", "t", "u", "w"}));
}

}  // namespace
}  // namespace tq::testing
