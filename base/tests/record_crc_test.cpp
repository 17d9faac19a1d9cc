// The record checksum is zlib's CRC-32 of the id (little-endian), kind, class index and bytes, for
// every length on both sides of the short-record path: checked against zlib itself on random input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "kernel_file.h"

namespace tq::kernel::detail {
namespace {

TEST(RecordCrc, EqualsZlibCrc32OfTheRecordHeadAndBytes) {
  std::mt19937 rng(8080);
  for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 63, 64, 65, 511, 512, 513, 4000}) {
    SCOPED_TRACE(n);
    for (int round = 0; round < 20; ++round) {
      std::vector<std::uint8_t> all(6 + n);
      for (auto& b : all) b = std::uint8_t(rng());
      std::uint32_t id = std::uint32_t(all[0]) | std::uint32_t(all[1]) << 8 | std::uint32_t(all[2]) << 16 |
                         std::uint32_t(all[3]) << 24;
      auto want = std::uint32_t(crc32_z(0, all.data(), all.size()));
      EXPECT_EQ(RecordCrc(id, all[4], all[5], n ? all.data() + 6 : nullptr, n), want);
    }
  }
  // The same bytes under another id, kind or class index give another checksum.
  const std::uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_NE(RecordCrc(2, 3, 0, data, 4), RecordCrc(3, 3, 0, data, 4));
  EXPECT_NE(RecordCrc(2, 3, 0, data, 4), RecordCrc(2, 4, 0, data, 4));
  EXPECT_NE(RecordCrc(2, 3, 0, data, 4), RecordCrc(2, 3, 1, data, 4));
}

}  // namespace
}  // namespace tq::kernel::detail
