// The assignment of unknowns: the fast lex-first matcher against the backtracking search it replaces
// and against Boost.Graph's maximum cardinality matching, on hand-made and random seeded systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <tq/translate/unknowns_matching.h>

#include "boost_oracle.h"

namespace tq::testing {
namespace {

using Rows = TIncidenceRows;
using Assignment = std::vector<std::int32_t>;

bool IsPerfectOn(const Rows& rows, const Assignment& a) {
  std::vector<bool> used(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (std::find(r.begin(), r.end(), a[i]) == r.end() || used[static_cast<std::size_t>(a[i])]) return false;
    used[static_cast<std::size_t>(a[i])] = true;
  }
  return true;
}

TEST(UnknownsMatching, HandMadeSystems) {
  struct Case {
    const char* what;
    Rows rows;
    bool perfect;
    Assignment expected;
  };
  const Case cases[] = {
      {"empty", {}, true, {}},
      {"tie: both rows over the same two", {{0, 1}, {0, 1}}, true, {0, 1}},
      {"the first row gives way", {{0, 1}, {0}}, true, {1, 0}},
      {"incidence order decides, not the index", {{2, 0, 1}, {1, 2}, {0}}, true, {2, 1, 0}},
      {"a long rotation", {{0, 1}, {1, 2}, {2, 3}, {3}}, true, {0, 1, 2, 3}},
      {"a cycle turned back", {{1, 0}, {2, 1}, {0, 2}, }, true, {1, 2, 0}},
      {"row without unknowns", {{0}, {}}, false, {}},
      {"two rows on one unknown", {{0}, {0}, {1, 2}}, false, {}},
      {"complete block and a pair on one unknown", {{0, 1, 2}, {0, 1, 2}, {3}, {3}}, false, {}},
  };
  for (const Case& c : cases) {
    const auto m = static_cast<std::int32_t>(c.rows.size());
    Assignment fast, slow;
    EXPECT_EQ(LexFirstPerfectMatching(c.rows, m, fast), c.perfect) << c.what;
    EXPECT_EQ(BacktrackingMatching(c.rows, m, slow), c.perfect) << c.what;
    EXPECT_EQ(fast, c.expected) << c.what;
    EXPECT_EQ(slow, c.expected) << c.what;
  }
  Assignment a;
  EXPECT_FALSE(LexFirstPerfectMatching({{0}, {1}}, 3, a)) << "not square";
  EXPECT_TRUE(a.empty());
}

// Random systems of up to 10 rows, sparse to dense, in shuffled incidence orders, about a third of
// them singular: the fast matcher gives exactly the backtracking's assignment, and Boost.Graph agrees
// on which have a perfect matching.
TEST(UnknownsMatching, AgreesWithBacktrackingAndBoostOnRandomSystems) {
  std::mt19937 rng(20261219);
  int singular = 0, regular = 0;
  for (int round = 0; round < 6000; ++round) {
    const int n = std::uniform_int_distribution<int>(1, 10)(rng);
    const double density = std::uniform_real_distribution<double>(0.05, 0.6)(rng);
    Rows rows(static_cast<std::size_t>(n));
    std::bernoulli_distribution edge(density);
    for (auto& r : rows) {
      for (int j = 0; j < n; ++j)
        if (edge(rng)) r.push_back(j);
      std::shuffle(r.begin(), r.end(), rng);
    }
    Assignment fast, slow;
    const bool f = LexFirstPerfectMatching(rows, n, fast);
    const bool s = BacktrackingMatching(rows, n, slow);
    ASSERT_EQ(f, s) << "round " << round;
    ASSERT_EQ(fast, slow) << "round " << round;
    ASSERT_EQ(f, BoostPerfect(rows, n)) << "round " << round;
    if (f) {
      ASSERT_TRUE(IsPerfectOn(rows, fast));
    }
    (f ? regular : singular)++;
  }
  EXPECT_GT(singular, 1000);
  EXPECT_GT(regular, 1000);
}

// The family that makes the backtracking search exponential: k-1 rows over the same k unknowns,
// then two rows over one more. The fast matcher answers at once, for sizes the search cannot reach.
TEST(UnknownsMatching, AdversarialSingularFamily) {
  auto family = [](int k) {
    Rows rows;
    std::vector<std::int32_t> block;
    for (int j = 0; j < k; ++j) block.push_back(j);
    for (int i = 0; i < k - 1; ++i) rows.push_back(block);
    rows.push_back({k});
    rows.push_back({k});
    return rows;
  };
  std::uint64_t previous = 0;
  for (int k = 3; k <= 7; ++k) {
    Rows rows = family(k);
    Assignment a;
    std::uint64_t steps = 0;
    EXPECT_FALSE(BacktrackingMatching(rows, k + 1, a, &steps));
    EXPECT_GT(steps, previous * (k - 1)) << k;  // grows like k!
    previous = steps;
    EXPECT_FALSE(LexFirstPerfectMatching(rows, k + 1, a));
  }
  Assignment a;
  EXPECT_FALSE(LexFirstPerfectMatching(family(2000), 2001, a));
}

}  // namespace
}  // namespace tq::testing
