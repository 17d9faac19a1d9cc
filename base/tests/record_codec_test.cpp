// The record codec: every field width in little-endian order whatever the host, the bounds of the
// reader, its sticky failure and the two short-string forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tq/base/record_codec.h>

namespace tq {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RecordCodec, WritesEveryWidthLittleEndian) {
  RecordWriter w;
  w.U8(0x81).I8(-2).U16(0x1234).I16(-2).U32(0x89ABCDEF).I32(-2).U64(0x0102030405060708ull).I64(-2);
  w.F64(1.0).Bool(true).Bool(false).Oid(0x00010002).Kind(18);
  const Bytes expected = {
      0x81,                                            // U8
      0xFE,                                            // I8 -2
      0x34, 0x12,                                      // U16
      0xFE, 0xFF,                                      // I16 -2
      0xEF, 0xCD, 0xAB, 0x89,                          // U32
      0xFE, 0xFF, 0xFF, 0xFF,                          // I32 -2
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // U64
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // I64 -2
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // F64 1.0
      0x01, 0x00,                                      // Bool
      0x02, 0x00, 0x01, 0x00,                          // Oid
      0x12,                                            // Kind
  };
  EXPECT_EQ(w.bytes(), expected);

  RecordReader r(expected);
  EXPECT_EQ(r.U8(), 0x81);
  EXPECT_EQ(r.I8(), -2);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U32(), 0x89ABCDEFu);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.U64(), 0x0102030405060708ull);
  EXPECT_EQ(r.I64(), -2);
  EXPECT_EQ(r.F64(), 1.0);
  EXPECT_TRUE(r.Bool());
  EXPECT_FALSE(r.Bool());
  EXPECT_EQ(r.Oid(), 0x00010002u);
  EXPECT_EQ(r.Kind(), 18);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.AtEnd());
}

TEST(RecordCodec, ExtremesRoundTripThroughPutAndGet) {
  std::uint8_t b[8];
  PutLE<std::int32_t>(b, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ((Bytes(b, b + 4)), (Bytes{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(GetLE<std::int32_t>(b), std::numeric_limits<std::int32_t>::min());
  PutLE<std::uint64_t>(b, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(GetLE<std::uint64_t>(b), std::numeric_limits<std::uint64_t>::max());
  PutLE<double>(b, -0.0);
  EXPECT_EQ(b[7], 0x80);
  EXPECT_TRUE(std::signbit(GetLE<double>(b)));
  PutLE<float>(b, 1.5f);
  EXPECT_EQ((Bytes(b, b + 4)), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
  // A stored boolean byte other than 0 reads as true.
  b[0] = 0x7F;
  EXPECT_TRUE(GetLE<bool>(b));
}

TEST(RecordCodec, ReadPastTheEndFailsAndStaysFailed) {
  const Bytes three = {0x01, 0x02, 0x03};
  RecordReader r(three);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U16(), 0);  // one byte left: zero, failed, nothing consumed
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.pos(), 2u);
  // Sticky: even a read that would fit gives zero now.
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.pos(), 2u);

  RecordReader empty(nullptr, 0);
  EXPECT_EQ(empty.U64(), 0u);
  EXPECT_EQ(empty.F64(), 0.0);
  EXPECT_EQ(empty.ShortString(), "");
  EXPECT_FALSE(empty.ok());
}

TEST(RecordCodec, BytesSkipAndSeekAreBounded) {
  const Bytes five = {1, 2, 3, 4, 5};
  {
    RecordReader r(five);
    std::uint8_t out[4] = {9, 9, 9, 9};
    r.Skip(2);
    r.Bytes(out, 4);  // 3 left: the output is zeroed, not partly copied
    EXPECT_EQ((Bytes(out, out + 4)), (Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(r.ok());
  }
  {
    RecordReader r(five);
    EXPECT_EQ(r.Bytes(5).size(), 5u);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Bytes(1).empty());
    EXPECT_FALSE(r.ok());
  }
  {
    RecordReader r(five);
    r.Seek(5);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    r.Seek(6);
    EXPECT_FALSE(r.ok());
  }
  {
    // A huge skip must not wrap the position.
    RecordReader r(five);
    r.Skip(std::numeric_limits<std::size_t>::max());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 0u);
  }
}

TEST(RecordCodec, ShortStringsInAFixedField) {
  RecordWriter w;
  w.ShortString("abc", 5).ShortString("longer than four", 4).ShortString("", 0);
  const Bytes expected = {0x03, 'a', 'b', 'c', 0, 0, 0x04, 'l', 'o', 'n', 'g', 0x00};
  EXPECT_EQ(w.bytes(), expected);

  RecordReader r(expected);
  EXPECT_EQ(r.ShortString(5), "abc");
  EXPECT_EQ(r.ShortString(4), "long");
  EXPECT_EQ(r.ShortString(0), "");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.ok());

  // A damaged count byte larger than the field is cut to the field, and the field still ends where
  // it ends.
  const Bytes damaged = {0xFF, 'x', 'y', 0x07};
  RecordReader d(damaged);
  EXPECT_EQ(d.ShortString(2), "xy");
  EXPECT_EQ(d.U8(), 7);
  EXPECT_TRUE(d.ok());

  // A field longer than the record fails.
  RecordReader s(damaged);
  EXPECT_EQ(s.ShortString(10), "");
  EXPECT_FALSE(s.ok());
}

TEST(RecordCodec, ShortStringsOfTheirOwnLength) {
  RecordWriter w;
  w.ShortString("hi").ShortString(std::string(300, 'z'));
  ASSERT_EQ(w.size(), 3u + 256u);  // the long text is cut to 255 characters
  EXPECT_EQ(w.bytes()[0], 2);
  EXPECT_EQ(w.bytes()[3], 255);

  RecordReader r(w.bytes());
  EXPECT_EQ(r.ShortString(), "hi");
  EXPECT_EQ(r.ShortString(), std::string(255, 'z'));
  EXPECT_TRUE(r.AtEnd());

  // A count byte reaching past the record fails and consumes nothing.
  const Bytes truncated = {0x05, 'a', 'b'};
  RecordReader t(truncated);
  EXPECT_EQ(t.ShortString(), "");
  EXPECT_FALSE(t.ok());
  EXPECT_EQ(t.pos(), 0u);
}

TEST(RecordCodec, PatchAtRewritesInPlaceAndIgnoresOutOfRange) {
  RecordWriter w;
  w.U32(0).U8(0xAA);
  w.PatchAt<std::uint32_t>(0, 0x01020304);
  w.PatchAt<std::uint32_t>(2, 0xFFFFFFFF);  // would pass the end: ignored
  EXPECT_EQ(w.bytes(), (Bytes{0x04, 0x03, 0x02, 0x01, 0xAA}));
  w.Zeros(2).Bytes(Bytes{7, 8});
  EXPECT_EQ(w.Take(), (Bytes{0x04, 0x03, 0x02, 0x01, 0xAA, 0, 0, 7, 8}));
}

}  // namespace
}  // namespace tq
