// The version texts and the codes derived from them.
#include <gtest/gtest.h>

#include <tq/platform/version.h>

namespace tq::testing {
namespace {

TEST(Version, TextsAndCodesOfThisVersion) {
  EXPECT_EQ(VersionText(), "4.0.11");
  EXPECT_EQ(ShortVersionText(), "4.0");
  EXPECT_EQ(GetBuildCode(), 4011);
  EXPECT_EQ(GetProductCode(), 15);
  EXPECT_EQ(GetVersionCode(), 65451);
  EXPECT_EQ(GetVersionCode(), 0xFFAB);
}

TEST(Version, BuildCodeJoinsTheComponentTexts) {
  struct Case {
    int major, minor, build;
    std::int32_t code;
  };
  const Case cases[] = {
      {4, 0, 11, 4011},       {4, 0, 5, 4005},  // a one-digit build gets its leading "0"
      {4, 2, 123, 42123},                       // longer builds are written as they are
      {12345, 0, 1, 1234001},                   // each text is cut to 4 characters
      {1234, 5678, 9999, 0},                    // "123456789999" is no 32-bit number
      {-1, 0, 11, -1011},                       // a sign in front still makes a number
      {4, -3, 11, 0},                           // "4-311" does not
      {0, 0, 0, 0},                             // "0" "0" "00"
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildCode(c.major, c.minor, c.build), c.code) << c.major << "." << c.minor << "." << c.build;
}

TEST(Version, VersionCodeKeepsTheLow12BitsOfTheBuildCode) {
  EXPECT_EQ(VersionCode(4005), 15 * 4096 + 4005);
  EXPECT_EQ(VersionCode(4096), 15 * 4096);
  EXPECT_EQ(VersionCode(5123), 15 * 4096 + (5123 % 4096));
  EXPECT_EQ(VersionCode(0), 0xF000);
  EXPECT_EQ(VersionCode(4011, 0), 4011);
}

}  // namespace
}  // namespace tq::testing
