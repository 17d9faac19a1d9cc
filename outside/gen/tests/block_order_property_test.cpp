// Over seeded random block diagrams: the blocks are exactly the strongly connected parts of the
// dependency graph (checked against its transitive closure, worked out plainly), each block reads
// only what earlier blocks or itself define, and a single equation is explicit or affine only when
// it does not read what it defines.
#include <gtest/gtest.h>

#include "gen_fixture.h"
#include "random_diagrams.h"

namespace tq::testing {
namespace {

class BlockOrder : public GenTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(BlockOrder, RespectsEveryDependencyAndKeepsEveryCycleInOneBlock) {
  ASSERT_NO_THROW(BuildRandomDiagram(*build, GetParam()));
  const gen::GenerateResult r = Generate();
  ASSERT_TRUE(r.ok) << ErrorsOf(r);
  const gen::FlatModel& m = r.model;
  const std::size_t n = m.equations.size();
  std::vector<int> blockOf(n, -1);
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    for (int e : m.blocks[b].Equations()) {
      ASSERT_EQ(blockOf[e], -1) << "equation " << e << " in two blocks";
      blockOf[e] = static_cast<int>(b);
    }
  for (std::size_t e = 0; e < n; ++e) ASSERT_GE(blockOf[e], 0) << "equation " << e << " in no block";

  // The graph: an edge from the equation that defines a variable to each equation reading it.
  std::vector<std::vector<char>> reach(n, std::vector<char>(n, 0));
  for (std::size_t e = 0; e < n; ++e) {
    for (int v : m.equations[e].reads) {
      const int def = m.vars[v].definitions.empty() ? -1 : m.vars[v].definitions.front();
      if (def < 0) continue;
      EXPECT_LE(blockOf[def], blockOf[e]) << m.vars[v].name << " is read before the block that defines it";
      reach[def][e] = 1;
    }
    if (m.equations[e].readsItself) reach[e][e] = 1;
  }
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < n; ++i)
      if (reach[i][k])
        for (std::size_t j = 0; j < n; ++j)
          if (reach[k][j]) reach[i][j] = 1;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      EXPECT_EQ(blockOf[i] == blockOf[j], reach[i][j] && reach[j][i]) << "equations " << i << ", " << j;
    }
  for (const gen::Block& b : m.blocks) {
    const bool cyclic = b.Equations().size() > 1 || reach[b.Equations()[0]][b.Equations()[0]];
    if (cyclic) {
      EXPECT_EQ(b.form, gen::BlockForm::Newton);
    }
    EXPECT_EQ(b.unknowns.size(), b.Equations().size());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BlockOrder, ::testing::Range<std::uint32_t>(1, 61));

}  // namespace
}  // namespace tq::testing
