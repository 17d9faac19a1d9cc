// The listings of the reference models, compared with the reviewed ones in golden/: the nodes, the
// slots and roles of every variable, the links as shared slots, and the blocks in order with their
// form. A change to a listing is a change of what the generator does, reviewed like code.
#include <gtest/gtest.h>

#include <functional>

#include "gen_fixture.h"
#include "reference_models.h"

namespace tq::testing {
namespace {

struct GoldenCase {
  const char* name;
  std::function<void(ModelBuilder&)> build;
};

class GoldenListing : public GenTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenListing, MatchesTheReviewedListing) {
  ASSERT_NO_THROW(GetParam().build(*build));
  const gen::GenerateResult r = Generate();
  ASSERT_TRUE(r.ok) << ErrorsOf(r);
  const std::string golden = std::string(TQ_GOLDEN_DIR) + "/" + GetParam().name + ".lst";
  EXPECT_EQ(Read(gen::ListingFileName), TempDir::Read(golden)) << "golden file " << golden;
}

INSTANTIATE_TEST_SUITE_P(ReferenceModels, GoldenListing,
                         ::testing::Values(GoldenCase{"pendulum", [](ModelBuilder& b) { BuildPendulum(b); }},
                                           GoldenCase{"rc", BuildRC}, GoldenCase{"rlc", BuildRLC}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq::testing
