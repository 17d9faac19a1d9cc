// The checksum of a stored record. zlib's crc32 costs about as much per call as for a hundred
// bytes, and most records are shorter than that: short ones go through eight tables of the same
// CRC-32 (zlib's polynomial, reflected; eight bytes a step), built at compile time; long ones
// through zlib. The tests hold both to zlib's results.
#include <zlib.h>

#include <array>
#include <cstdint>

#include <tq/base/record_codec.h>

#include "kernel_file.h"

namespace tq::kernel::detail {
namespace {

constexpr std::size_t kShort = 512;

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

// Continues crc (in its inverted running form) over n bytes.
std::uint32_t Sliced(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  const auto& t = kTables;
  while (n >= 8) {
    std::uint32_t lo = GetLE<std::uint32_t>(p) ^ crc, hi = GetLE<std::uint32_t>(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

}  // namespace

std::uint32_t RecordCrc(std::uint32_t id, std::uint8_t kind, std::uint8_t cls, const std::uint8_t* data,
                        std::size_t n) {
  std::uint8_t head[6];
  PutLE<std::uint32_t>(head, id);
  head[4] = kind;
  head[5] = cls;
  std::uint32_t crc = Sliced(0xFFFFFFFFu, head, sizeof head);
  if (n <= kShort) return Sliced(crc, data, n) ^ 0xFFFFFFFFu;
  return std::uint32_t(crc32_z(crc ^ 0xFFFFFFFFu, data, n));
}

}  // namespace tq::kernel::detail
