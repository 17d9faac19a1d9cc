// Texts of files from the desktop platform: UTF-8 as it is, anything else as Windows-1251, whose
// table is checked against the system's own converter (iconv).
#include <iconv.h>

#include <optional>

#include <gtest/gtest.h>

#include <tq/base/text_encoding.h>

namespace tq::testing {
namespace {

// The system's conversion of one Windows-1251 byte; nothing when it has none.
std::optional<std::string> IconvCp1251(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, sizeof out - outLeft);
}

TEST(TextEncoding, EveryWindows1251ByteAsTheSystemConvertsIt) {
  if (!IconvCp1251('A')) GTEST_SKIP() << "the system has no Windows-1251 converter";
  int compared = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::optional<std::string> expected = IconvCp1251(static_cast<unsigned char>(b));
    const std::string ours = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
    if (!expected) {
      EXPECT_EQ(ours, "\xEF\xBF\xBD") << "byte " << b << " has no character";
      continue;
    }
    EXPECT_EQ(ours, *expected) << "byte " << b;
    ++compared;
  }
  EXPECT_GE(compared, 127);
  EXPECT_EQ(Cp1251ToUtf8("ASCII stays"), "ASCII stays");
}

TEST(TextEncoding, ValidUtf8StaysAndEverythingElseIsWindows1251) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string decoded;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"Класс_1", true, "Класс_1"},
      {"\xEF\xBB\xBF[S]", true, "[S]"},                                 // a byte-order mark is dropped
      {"\xEF\xBB\xBF\xE9", false, "\xE9"},                              // and declares UTF-8, whatever follows
      {"\xCA\xEB\xE0\xF1\xF1_1", false, "Класс_1"},                     // Windows-1251
      {"\xC0\x80", false, "\xD0\x90\xD0\x82"},                          // an overlong zero is no UTF-8
      {"\xED\xA0\x80", false, "\xD0\xBD\xC2\xA0\xD0\x82"},              // nor an encoded surrogate
      {"ok \xD0", false, "ok \xD0\xA0"},                                // nor a cut sequence
      {"\xF4\x90\x80\x80", false, "\xD1\x84\xD1\x92\xD0\x82\xD0\x82"},  // nor a code point past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false, "\xD1\x88\xE2\x82\xAC\xD0\x82\xD0\x82\xD0\x82"},  // nor a five-byte form
      {"\xF0\x9F\x98\x80 ok", true, "\xF0\x9F\x98\x80 ok"},                             // four bytes are
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.decoded;
    EXPECT_EQ(DecodeTextFile(c.bytes), c.decoded) << c.decoded;
  }
}

}  // namespace
}  // namespace tq::testing
