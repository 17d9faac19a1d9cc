/*
 * Checks text helpers against exact results: lines packed into a zero-terminated buffer and
 * unpacked again, strings coded byte by byte under a key, and UTF-8 text cut or upper-cased. The
 * buffer tests fix each direction on literal bytes before the round trip joins them. The coding
 * tests mostly run all nonzero byte values at once, so one lost or merged mapping shows.
 */
#include <gtest/gtest.h>
#include <tq/base/coded_string.h>
#include <tq/base/exceptions.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/text.h>

namespace tq {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StringsBuffer, ToBuffer) {
  EXPECT_EQ(StringsToBuffer({"a", "b"}), (Bytes{'a', 13, 10, 'b', 0}));
  EXPECT_EQ(StringsToBuffer({}), (Bytes{0}));
  // No lines and one empty line give the same buffer, so a single empty line does not survive a
  // round trip: it comes back as no lines.
  EXPECT_EQ(StringsToBuffer({""}), (Bytes{0}));
  EXPECT_EQ(StringsToBuffer({"a", "", "b"}), (Bytes{'a', 13, 10, 13, 10, 'b', 0}));
}

TEST(StringsBuffer, ZeroCharacterRefused) {
  try {
    // The explicit length keeps the zero inside the string; without it the text would end at "a".
    StringsToBuffer({"ok", std::string("a\0b", 3)});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "#0 detected");
  }
}

TEST(StringsBuffer, ToStrings) {
  struct Case {
    Bytes bytes;
    TStrings lines;
  } cases[] = {
      {{'x', 13, 10, 'y', 0}, {"x", "y"}},
      {{0}, {}},
      {{}, {}},
      {{'x', 10, 'y'}, {"x"}},      // trailing text without a zero is dropped
      {{'a', 13, 'b', 0}, {"ab"}},  // a lone CR is skipped
      {{'a', 0, 'b', 0}, {"a"}},    // reading ends at the first zero
      {{10, 10, 0}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    // The old content shows that the output is replaced, not appended to.
    TStrings out{"stale"};
    BufferToStrings(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(out, c.lines);
  }
}

TEST(StringsBuffer, RoundTrip) {
  TStrings lines{"first", "", "Икс = 1;", "last"};
  auto buf = StringsToBuffer(lines);
  TStrings back;
  BufferToStrings(buf.data(), buf.size(), back);
  EXPECT_EQ(back, lines);
}

TEST(CodedString, PermutationKeepsZeroAndLength) {
  std::string all;
  // Zero is left out because it ends a string; the coded text must not contain it either.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string coded = CodePrintableString(all, "key");
  ASSERT_EQ(coded.size(), all.size());
  EXPECT_EQ(coded.find('\0'), std::string::npos);
  EXPECT_NE(coded, all);
  EXPECT_EQ(DecodePrintableString(coded, "key"), all);
  EXPECT_NE(CodePrintableString(all, "other"), coded);
  EXPECT_NE(DecodePrintableString(coded, "other"), all);
}

// The tables of the keys last used are kept; any order of keys gives each key's own mapping.
TEST(CodedString, AlternatingKeysKeepTheirOwnMappings) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string a = CodePrintableString(all, "a"), b = CodePrintableString(all, "b"),
                    c = CodePrintableString(all, "c");
  // The orders mix immediate repeats with returns to a key after one or two others.
  for (const char* order : {"abab", "acbca", "cba", "aabbcc"}) {
    for (const char* k = order; *k != 0; ++k) {
      const std::string key(1, *k);
      const std::string& expected = *k == 'a' ? a : *k == 'b' ? b : c;
      EXPECT_EQ(CodePrintableString(all, key), expected) << order;
      EXPECT_EQ(DecodePrintableString(expected, key), all) << order;
    }
  }
}

TEST(CodedString, InPlaceStopsAtZero) {
  // The size passed is 4, yet coding must stop at index 2 and leave 'c' alone.
  char text[] = {'a', 'b', 0, 'c'};
  CodePChar(text, sizeof text, "k");
  EXPECT_EQ(text[2], 0);
  EXPECT_EQ(text[3], 'c');
  DecodePChar(text, sizeof text, "k");
  EXPECT_EQ(std::string(text), "ab");
}

TEST(Text, CutUtf8AtCodePoint) {
  const std::string s = "аб";  // two 2-byte letters
  // Three bytes would split the second letter, so the cut falls back to 2.
  EXPECT_EQ(CutUtf8(s, 3), "а");
  EXPECT_EQ(CutUtf8(s, 4), "аб");
  EXPECT_EQ(CutUtf8(s, 1), "");
  EXPECT_EQ(CutUtf8("abc", 2), "ab");
}

TEST(Text, AsciiOnlyUpperCase) {
  EXPECT_EQ(AsciiUpper("abc Икс z"), "ABC Икс Z");
  EXPECT_TRUE(AsciiEqualNoCase("Lib", "LIB"));
  // Only ASCII letters are folded, so Cyrillic words differing in case stay different.
  EXPECT_FALSE(AsciiEqualNoCase("Икс", "икс"));
}

}  // namespace
}  // namespace tq
