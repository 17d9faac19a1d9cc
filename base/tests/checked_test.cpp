// Checked integer arithmetic: results within the type, the overflow error at its ends.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <tq/base/checked.h>

namespace tq::testing {
namespace {

TEST(Checked, ResultsWithinTheTypeAndTheOverflowErrorBeyond) {
  using L = std::numeric_limits<std::int32_t>;
  EXPECT_EQ(CheckedAdd<std::int32_t>(L::max() - 1, 1), L::max());
  EXPECT_EQ(CheckedSub<std::int32_t>(L::min() + 1, 1), L::min());
  // 46340 squared is 2147395600, just within 32 bits; 46341 squared would not fit.
  EXPECT_EQ(CheckedMul<std::int32_t>(-46340, 46340), -2147395600);
  EXPECT_THROW(CheckedAdd<std::int32_t>(L::max(), 1), OverflowError);
  EXPECT_THROW(CheckedSub<std::int32_t>(L::min(), 1), OverflowError);
  // The product is 2^31, one above the maximum.
  EXPECT_THROW(CheckedMul<std::int32_t>(65536, 32768), OverflowError);
  // The minimum has no positive counterpart in 32 bits, so negating it overflows.
  EXPECT_THROW(CheckedMul<std::int32_t>(-1, L::min()), OverflowError);
  // Built-in addition would promote to int and give 32768, so the result must be checked against
  // the narrow type.
  EXPECT_THROW(CheckedAdd<std::int16_t>(32767, 1), OverflowError) << "16-bit coordinates too";
  EXPECT_EQ(CheckedSub<std::uint16_t>(5, 5), 0);
  EXPECT_THROW(CheckedSub<std::uint16_t>(0, 1), OverflowError);
  try {
    CheckedAdd<std::int64_t>(std::numeric_limits<std::int64_t>::max(), 1);
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Integer overflow");
  }
}

}  // namespace
}  // namespace tq::testing
