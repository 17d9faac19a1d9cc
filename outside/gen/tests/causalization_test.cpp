// The blocks of small models, each built for one rule of the sort: their order, their form and what
// each solves for.
#include <gtest/gtest.h>

#include <functional>

#include "causal_models.h"
#include "gen_fixture.h"

namespace tq::testing {
namespace {

// Each case builds a model in a fresh base, runs the whole generator on it and turns the resulting
// blocks into short texts. The texts are compared as one list, so a missing, extra or misplaced
// block fails the case as surely as a wrong form or unknown. A model that cannot be built or
// generated stops the case before any comparison.
struct CausalCase {
  const char* name;
  std::function<void(ModelBuilder&)> build;
  std::vector<std::string> blocks;  // "<form>[ <size>]: <unknowns>"
};

class Causalization : public GenTest, public ::testing::WithParamInterface<CausalCase> {};

TEST_P(Causalization, GivesTheBlocksInOrder) {
  ASSERT_NO_THROW(GetParam().build(*build));
  const gen::GenerateResult r = Generate();
  ASSERT_TRUE(r.ok) << ErrorsOf(r);
  std::vector<std::string> blocks;
  for (const gen::Block& b : r.model.blocks) {
    std::string text = gen::BlockFormName(b.form);
    // Only a Newton block shows its size: one solving a.x and b.y together reads "newton 2: a.x
    // b.y", while an affine one reads "affine: w".
    if (b.form == gen::BlockForm::Newton) text += " " + std::to_string(b.size);
    text += ":";
    for (int u : b.unknowns) text += " " + r.model.vars[u].name;
    blocks.push_back(text);
  }
  EXPECT_EQ(blocks, GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Causalization,
    ::testing::Values(CausalCase{"chain", BuildChain, {"explicit: src.y", "explicit: amp.y", "explicit: snk.s'"}},
                      CausalCase{"loop_across_instances", BuildLoop, {"newton 2: a.x b.y"}},
                      CausalCase{"loop_through_a_link", BuildFeedback, {"newton 1: g.y"}},
                      CausalCase{"affine_and_newton", BuildScalarForms, {"affine: v'", "affine: w", "newton 1: z"}},
                      CausalCase{"vectors", BuildVectors, {"explicit: v'", "explicit: w", "explicit: s"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing
