// The whole analysis on random seeded systems, once with the fast matcher and once with the
// backtracking search it replaces: the same texts, solved listings, unknowns, differentiation counts
// and messages; and Boost.Graph agrees on which systems are structurally singular.
#include <random>

#include "boost_oracle.h"
#include "equation_fixture.h"

namespace tq::testing {
namespace {

class AnalysisPropertyTest : public EquationTest {
 protected:
  void SetUp() override {
    EquationTest::SetUp();
    for (const char* v : {"v0", "v1", "v2", "v3"}) scope->Add(v);
  }
};

// What the two runs are compared by. The solved text and the unknowns stay empty when the analysis
// fails, so a failed run is compared by its message, texts and counts.
struct Outcome {
  bool ok = false;
  std::string message;
  Lines text, solved;
  std::int32_t differentiations = 0;
  // Compared as pointers, which works because both runs take their variables from the same scope.
  std::vector<d_Object*> unknowns;
  int chooserCalls = 0;
  bool operator==(const Outcome&) const = default;
};

// A chooser that fills the chosen list from the free one in order.
TUnknownsChooser Greedy(int& calls) {
  // The counter is captured by reference and has to outlive the chooser. When the free list runs
  // dry the chooser still answers true, with fewer than count chosen.
  return [&calls](TtqExpList& free, TtqExpList& chosen, std::int32_t count) {
    ++calls;
    while (static_cast<std::int32_t>(chosen.size()) < count && !free.empty()) {
      chosen.push_back(free.front());
      free.erase(free.begin());
    }
    return true;
  };
}

TEST_F(AnalysisPropertyTest, FastAndBacktrackingAnalysesAgree) {
  const char* names[] = {"x", "y", "z", "w", "v0", "v1", "v2", "v3", "q", "p"};
  // The fixed seed repeats the same sequence, so a failing round can be reached again by its
  // number.
  std::mt19937 rng(31337);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  auto term = [&] {
    std::string t = names[pick(10)];
    // A quarter of the terms are derivatives, and a fifth of those are second order: 5% of the
    // terms carry two marks and 20% carry one.
    if (chance(0.25)) t += chance(0.2) ? "''" : "'";
    return t;
  };
  int singular = 0, solved = 0, other = 0, withDifferentiation = 0;
  for (int round = 0; round < 2500; ++round) {
    Lines equations;
    const int n = 1 + pick(6);
    for (int i = 0; i < n; ++i) {
      std::string left = chance(0.6) ? term() : term() + " + " + term();
      std::string right = chance(0.15) ? "0" : term();
      for (int k = pick(3); k > 0; --k) right += " - " + term();
      equations.push_back(left + " = " + right);
    }
    std::vector<const char*> declared;
    // One to three names, possibly repeated. pick(9) stops at index 8, so p, the last name, is not
    // declared.
    if (chance(0.3))
      for (int k = 1 + pick(3); k > 0; --k) declared.push_back(names[pick(9)]);
    const bool unknownsDeclared = chance(0.5);
    const bool withChooser = chance(0.5);

    TIncidenceRows rows;
    std::int32_t unknowns = 0;
    auto run = [&](TtqEquationsSet::Matcher matcher) {
      Outcome o;
      TtqEquationsSet set(&db);
      set.SetMatcher(matcher);
      Fill(set, equations);
      for (const char* u : declared) set.AddUnknown(scope->Object(u));
      set.SetUnknownsDeclared(unknownsDeclared);
      if (withChooser) set.SetChooser(Greedy(o.chooserCalls));
      o.ok = set.Analyse();
      o.message = set.Message();
      o.text = set.GetText();
      o.differentiations = set.Differentiations();
      if (o.ok) {
        o.solved = set.GetSolvedText();
        o.unknowns = set.GetUnknownObjects();
      }
      // Each run overwrites rows and unknowns, also after a failed analysis. The graph library
      // therefore judges the system as the later, backtracking run left it.
      rows.clear();
      for (const auto& eq : set.Equations()) rows.push_back(eq->Incidence());
      unknowns = static_cast<std::int32_t>(set.Variables().size());
      return o;
    };
    const Outcome fast = run(TtqEquationsSet::Matcher::LexFirst);
    const Outcome slow = run(TtqEquationsSet::Matcher::Backtracking);
    ASSERT_EQ(fast, slow) << "round " << round << ": " << ::testing::PrintToString(equations);
    const bool isSingular = slow.message.rfind("Система уравнений структурно вырождена.", 0) == 0;
    // Other failures are not put to the graph library, since a perfect matching says nothing about
    // them.
    if (slow.ok || isSingular) {
      ASSERT_EQ(BoostPerfect(rows, unknowns), slow.ok) << "round " << round;
    }
    if (slow.ok)
      ++solved;
    else if (isSingular)
      ++singular;
    else
      ++other;
    if (slow.differentiations > 0) ++withDifferentiation;
  }
  // The mix covers every outcome.
  EXPECT_GT(solved, 200);
  // The lower bounds keep the comparison from passing on a one-sided mix, for example if a change
  // to the generator made nearly all 2500 systems fail alike.
  EXPECT_GT(singular, 100);
  EXPECT_GT(other, 200);
  EXPECT_GT(withDifferentiation, 20);
}

}  // namespace
}  // namespace tq::testing
