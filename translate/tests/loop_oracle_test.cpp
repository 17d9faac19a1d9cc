// The loop finder against independent oracles on random dependency graphs: Boost.Graph's
// depth-first search says whether a cycle exists, and a plain transcription of the byte-vector
// search (one vector per formula, recursion) says which path must be reported. Some dependencies
// run through user functions, recursive ones among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>

#include "loop_fixture.h"

namespace tq::testing {
namespace {

using Graph = std::vector<std::set<int>>;  // formula index -> the formula indexes it depends on

bool BoostHasCycle(const Graph& g) {
  using BG = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  BG bg(g.size());
  for (std::size_t u = 0; u < g.size(); ++u)
    for (int v : g[u]) boost::add_edge(u, static_cast<std::size_t>(v), bg);
  struct BackEdge : boost::default_dfs_visitor {
    bool* found;
    void back_edge(BG::edge_descriptor, const BG&) const { *found = true; }
  };
  bool found = false;
  BackEdge vis;
  vis.found = &found;
  boost::depth_first_search(bg, boost::visitor(vis));
  return found;
}

// The search as first written: a vector of bytes per formula, states 0/1/2, ORing a finished
// dependency's vector into the caller's.
class ByteVectorSearch {
 public:
  explicit ByteVectorSearch(const Graph& g) : dep_(g.size(), std::vector<char>(g.size(), 0)), state_(g.size(), 0) {
    for (std::size_t u = 0; u < g.size(); ++u)
      for (int v : g[u]) dep_[u][static_cast<std::size_t>(v)] = 1;
  }
  bool Analyse(std::vector<int>& path) {
    for (std::size_t i = 0; i < dep_.size(); ++i)
      if (!Find(static_cast<int>(i), path)) return false;
    return true;
  }

 private:
  bool Find(int f, std::vector<int>& path) {
    const auto u = static_cast<std::size_t>(f);
    if (state_[u] == 1) {
      path.push_back(f);
      return false;
    }
    if (state_[u] == 2) return true;
    state_[u] = 1;
    const std::vector<char> copy = dep_[u];
    bool result = true;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (copy[i] == 0) continue;
      result = i == u ? false : Find(static_cast<int>(i), path);
      if (!result) {
        path.push_back(f);
        break;
      }
      for (std::size_t k = 0; k < copy.size(); ++k) dep_[u][k] = static_cast<char>(dep_[u][k] | dep_[i][k]);
    }
    state_[u] = result ? 2 : 0;
    return result;
  }
  std::vector<std::vector<char>> dep_;
  std::vector<char> state_;
};

enum class Shape { Acyclic, OneCycle, ManyCycles, SelfLoops };

Graph RandomGraph(Shape shape, std::mt19937& rng) {
  const int n = std::uniform_int_distribution<int>(1, 28)(rng);
  Graph g(static_cast<std::size_t>(n));
  std::vector<int> rank(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rank[static_cast<std::size_t>(i)] = i;
  std::shuffle(rank.begin(), rank.end(), rng);
  std::uniform_real_distribution<double> coin(0, 1);
  const double p = shape == Shape::ManyCycles ? 0.12 : 0.15;
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) {
      if (u == v) continue;
      const bool forward = rank[static_cast<std::size_t>(u)] < rank[static_cast<std::size_t>(v)];
      if ((shape == Shape::ManyCycles || forward) && coin(rng) < p) g[static_cast<std::size_t>(u)].insert(v);
    }
  if (shape == Shape::OneCycle && n >= 2) {
    // A ring through a few vertices in rank order, closed by one edge back to its first.
    std::vector<int> byRank(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) byRank[static_cast<std::size_t>(rank[static_cast<std::size_t>(i)])] = i;
    const int len = std::uniform_int_distribution<int>(2, n)(rng);
    std::vector<int> ring(byRank.begin(), byRank.end());
    std::shuffle(ring.begin(), ring.end(), rng);
    ring.resize(static_cast<std::size_t>(len));
    std::sort(ring.begin(), ring.end(),
              [&](int a, int b) { return rank[static_cast<std::size_t>(a)] < rank[static_cast<std::size_t>(b)]; });
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) g[static_cast<std::size_t>(ring[i])].insert(ring[i + 1]);
    g[static_cast<std::size_t>(ring.back())].insert(ring.front());
  }
  if (shape == Shape::SelfLoops) {
    const int loops = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < loops; ++k) {
      const int v = std::uniform_int_distribution<int>(0, n - 1)(rng);
      g[static_cast<std::size_t>(v)].insert(v);
    }
  }
  return g;
}

class LoopOracleTest : public LoopTest, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override { LoopTest::SetUp(); }

  // The formulas of g in a base: formula i is v<i>, and each dependency i -> j is a reference to
  // v<j>, or, one time in four, a call of g<j>, a recursive function that returns v<j>.
  void Build(const Graph& g, std::mt19937& rng) {
    for (std::size_t i = 0; i < g.size(); ++i) V("v" + std::to_string(i));
    std::uniform_int_distribution<int> quarter(0, 3);
    for (std::size_t i = 0; i < g.size(); ++i) {
      std::vector<TExpression*> terms;
      for (int j : g[i]) {
        if (quarter(rng) == 0)
          terms.push_back(Call(Via(j)));
        else
          terms.push_back(R("v" + std::to_string(j)));
      }
      TExpression* e = terms.empty() ? Num(0) : terms[0];
      for (std::size_t k = 1; k < terms.size(); ++k) e = Add(e, terms[k]);
      Init("v" + std::to_string(i), e);
    }
  }
  TFunction* Via(int j) {
    const std::string name = "g" + std::to_string(j);
    if (functions.count(name) != 0) return functions[name].get();
    TFunction* f = Function(name);
    Owned<TReturnStm> ret = Return(If(R("c"), R("v" + std::to_string(j)), Call(f)));
    Function(name, {ret.get()});
    return f;
  }
};

TEST_P(LoopOracleTest, AgreesWithTheOraclesOnRandomGraphs) {
  std::mt19937 rng(1234u + static_cast<unsigned>(GetParam()));
  int cyclic = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Reset();
    const Graph g = RandomGraph(GetParam(), rng);
    Build(g, rng);
    TFormulaAnalyser an;
    for (std::size_t i = 0; i < g.size(); ++i) {
      TVariable* v = V("v" + std::to_string(i));
      an.AddFormula(v, v->Oid(), v->InitOid());
    }
    std::vector<d_Object*> owners;
    const bool ok = an.Analyse(owners);
    ASSERT_EQ(ok, !BoostHasCycle(g));
    cyclic += ok ? 0 : 1;
    // The dependencies found are the graph's, whichever way they were written.
    for (std::size_t i = 0; i < g.size(); ++i)
      EXPECT_EQ(std::set<int>(an.Formula(static_cast<std::int32_t>(i)).Dependencies().begin(),
                              an.Formula(static_cast<std::int32_t>(i)).Dependencies().end()),
                g[i]);
    std::vector<int> path;
    for (d_Object* o : owners) path.push_back(std::stoi(NameOf(o).substr(1)));
    std::vector<int> expected;
    ByteVectorSearch(g).Analyse(expected);
    EXPECT_EQ(path, expected);
    if (ok) continue;
    // The path read backwards is a walk of dependencies from where the search began, and its
    // first entry closes a cycle: it comes again further on, or it depends on itself.
    ASSERT_GE(path.size(), 1u);
    for (std::size_t k = path.size() - 1; k >= 1; --k)
      EXPECT_EQ(g[static_cast<std::size_t>(path[k])].count(path[k - 1]), 1u) << k;
    const int closing = path[0];
    EXPECT_TRUE(std::find(path.begin() + 1, path.end(), closing) != path.end() ||
                g[static_cast<std::size_t>(closing)].count(closing) == 1);
    // The search began at the first formula from which a cycle can be reached.
    auto reachable = [&](int from) {
      std::vector<int> seen(g.size(), 0), todo{from};
      std::vector<int> out;
      while (!todo.empty()) {
        const int u = todo.back();
        todo.pop_back();
        for (int v : g[static_cast<std::size_t>(u)])
          if (!seen[static_cast<std::size_t>(v)])
            seen[static_cast<std::size_t>(v)] = 1, todo.push_back(v), out.push_back(v);
      }
      return out;
    };
    auto onCycle = [&](int v) {
      const std::vector<int> r = reachable(v);
      return std::find(r.begin(), r.end(), v) != r.end();
    };
    int first = -1;
    for (int s = 0; s < static_cast<int>(g.size()) && first < 0; ++s) {
      std::vector<int> r = reachable(s);
      r.push_back(s);
      if (std::any_of(r.begin(), r.end(), onCycle)) first = s;
    }
    EXPECT_EQ(path.back(), first);
  }
  if (GetParam() != Shape::Acyclic) {
    EXPECT_GT(cyclic, 0);
  }
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) {
  static const char* const names[] = {"Acyclic", "OneCycle", "ManyCycles", "SelfLoops"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoopOracleTest,
                         ::testing::Values(Shape::Acyclic, Shape::OneCycle, Shape::ManyCycles, Shape::SelfLoops),
                         ShapeName);

}  // namespace
}  // namespace tq::testing
