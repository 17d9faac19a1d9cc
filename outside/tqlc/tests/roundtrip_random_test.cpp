// Base first: seeded random projects (compiled from random texts into the bases the round trip
// starts from) written by the package writer, compiled strictly and written again: the two texts are
// the same, and so are the facts of the two bases. The seeds run in shards that the test runner
// starts side by side.
#include "random_project.h"
#include "roundtrip_fixture.h"

namespace tq::tqlc::testing {
namespace {

constexpr int kShards = 20;
constexpr unsigned kSeedsPerShard = 15;

class RandomRoundTrip : public RoundTripTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomRoundTrip, TextsAndFactsAgree) {
  const unsigned first = static_cast<unsigned>(GetParam()) * kSeedsPerShard + 1;
  for (unsigned seed = first; seed < first + kSeedsPerShard; ++seed) {
    SCOPED_TRACE(seed);
    const std::string text = RandomPackageText(seed);
    ASSERT_TRUE(Build(text, false)) << text;
    const std::string t1 = PackageWritten("rnd");
    const std::string dump1 = DumpBase(*db);
    const auto [t2, dump2] = Through(t1, true);
    ASSERT_FALSE(t2.empty()) << t1;
    EXPECT_EQ(WithoutIds(t2), WithoutIds(t1));
    EXPECT_EQ(dump2, dump1);

    Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoundTrip, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tq::tqlc::testing
