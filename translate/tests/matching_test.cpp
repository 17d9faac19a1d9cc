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
      {"a cycle turned back",
       {
           {1, 0},
           {2, 1},
           {0, 2},
       },
       true,
       {1, 2, 0}},
      {"entries outside the unknowns passed over", {{5, 1, 0}, {-1, 0}}, true, {1, 0}},
      {"the greedy start stuck at the last row", {{0, 1, 2}, {0, 1}, {0}}, true, {2, 1, 0}},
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

// The definition itself, transcribed with Boost.Graph as the judge: each row in order takes the
// earliest unknown of its row, not taken yet, that still leaves a perfect matching of the rest.
Assignment ByDefinition(const Rows& rows) {
  const auto n = static_cast<std::int32_t>(rows.size());
  std::vector<bool> rowTaken(rows.size(), false), colTaken(rows.size(), false);
  Assignment result(rows.size(), -1);
  for (std::int32_t i = 0; i < n; ++i) {
    rowTaken[static_cast<std::size_t>(i)] = true;
    for (std::int32_t c : rows[static_cast<std::size_t>(i)]) {
      if (colTaken[static_cast<std::size_t>(c)]) continue;
      colTaken[static_cast<std::size_t>(c)] = true;
      // The rows not taken over the unknowns not taken, renumbered.
      std::vector<std::int32_t> colIndex(rows.size(), -1);
      std::int32_t cols = 0;
      for (std::size_t j = 0; j < rows.size(); ++j)
        if (!colTaken[j]) colIndex[j] = cols++;
      Rows rest;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rowTaken[r]) continue;
        rest.emplace_back();
        for (std::int32_t x : rows[r])
          if (colIndex[static_cast<std::size_t>(x)] >= 0) rest.back().push_back(colIndex[static_cast<std::size_t>(x)]);
      }
      if (rest.empty() || BoostPerfect(rest, cols)) {
        result[static_cast<std::size_t>(i)] = c;
        break;
      }
      colTaken[static_cast<std::size_t>(c)] = false;
    }
    if (result[static_cast<std::size_t>(i)] < 0) return {};
  }
  return result;
}

// Two cycles joined through a first row: the first row keeps its own unknown, after which every row
// of one cycle finds the unknown it lists first (one of the other cycle's) in no perfect matching.
Rows TwoCycles(std::int32_t k) {
  auto a = [k](std::int32_t j) { return 1 + (j % k); };
  auto b = [k](std::int32_t j) { return 1 + k + (j % k); };
  Rows rows{{0, a(0)}};
  for (std::int32_t t = 0; t < k; ++t) rows.push_back({b(k - 1 - t), a(k - 1 - t), a(k - t)});
  for (std::int32_t j = 0; j < k; ++j) {
    rows.push_back({b(j), b(j + 1)});
    if (j == 0) rows.back().push_back(0);
  }
  return rows;
}

// Systems of 20 to 70 rows, beyond what the backtracking search finishes on every time: random ones
// with 3 to 5 unknowns a row (shuffled around a planted assignment, so regular; blocks of them chained
// one after the other, so that unknowns of later blocks are in no perfect matching of earlier rows),
// and the two cycles. The fast matcher gives the definition's assignment.
TEST(UnknownsMatching, AgreesWithTheDefinitionOnLargerSystems) {
  std::mt19937 rng(7041);
  for (int round = 0; round < 90; ++round) {
    const int n = std::uniform_int_distribution<int>(20, 70)(rng);
    const int blocks = round % 3 == 0 ? 3 : 1;
    Rows rows(static_cast<std::size_t>(n));
    std::vector<std::int32_t> perm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) perm[static_cast<std::size_t>(i)] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    for (int i = 0; i < n; ++i) {
      auto& r = rows[static_cast<std::size_t>(i)];
      r.push_back(perm[static_cast<std::size_t>(i)]);
      // With blocks, a row lists only unknowns of its own block of the planted assignment or later.
      const int from = blocks > 1 ? (i * blocks / n) * n / blocks : 0;
      const int width = std::uniform_int_distribution<int>(3, 5)(rng);
      while (static_cast<int>(r.size()) < width) {
        const int at = std::uniform_int_distribution<int>(from, n - 1)(rng);
        const std::int32_t c = perm[static_cast<std::size_t>(at)];
        if (std::find(r.begin(), r.end(), c) == r.end()) r.push_back(c);
      }
      std::shuffle(r.begin(), r.end(), rng);
    }
    Assignment fast;
    ASSERT_TRUE(LexFirstPerfectMatching(rows, n, fast)) << "round " << round;
    ASSERT_EQ(fast, ByDefinition(rows)) << "round " << round;
  }
  for (std::int32_t k : {2, 3, 7, 20}) {
    const Rows rows = TwoCycles(k);
    Assignment fast;
    ASSERT_TRUE(LexFirstPerfectMatching(rows, 2 * k + 1, fast)) << k;
    EXPECT_EQ(fast, ByDefinition(rows)) << k;
  }
}

// The two cycles at a size only the fast matcher reaches: the first row keeps its own unknown, each
// row of the first cycle its own a_j, each row of the second its b_j.
TEST(UnknownsMatching, TwoCyclesJoinedThroughTheFirstRow) {
  const std::int32_t k = 20000;
  Assignment a;
  ASSERT_TRUE(LexFirstPerfectMatching(TwoCycles(k), 2 * k + 1, a));
  Assignment expected{0};
  for (std::int32_t t = 0; t < k; ++t) expected.push_back(1 + (k - 1 - t));
  for (std::int32_t j = 0; j < k; ++j) expected.push_back(1 + k + j);
  EXPECT_EQ(a, expected);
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
