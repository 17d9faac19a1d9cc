// The text form of fonts in the registry, and sizes and heights of fonts.
#include <gtest/gtest.h>

#include <tq/base/variant.h>
#include <tq/platform/font_spec.h>

namespace tq::testing {
namespace {

TEST(FontSpec, SizesAndHeightsAreOneMeasure) {
  FontSpec f;
  f.SetSize(8);
  EXPECT_EQ(f.height, -11);
  EXPECT_EQ(f.Size(), 8);
  f.SetSize(10);
  EXPECT_EQ(f.height, -13);
  f.pixelsPerInch = 120;
  f.SetSize(10);
  EXPECT_EQ(f.height, -17);
  EXPECT_EQ(f.Size(), 10);
  f.height = 16;  // a cell height reads as a negative size
  EXPECT_EQ(f.Size(), -10);
}

// A zero divisor and a result beyond 32 bits both give -1, which is therefore also a possible true
// result. INT32_MAX * 2 / 2 must come out whole, so the product needs more than 32 bits.
TEST(FontSpec, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    std::int32_t a, b, c, r;
  };
  const Case cases[] = {
      {8, 96, 72, 11},
      {-11, 72, 96, -8},
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {3, 1, -2, -2},
      {5, 0, 7, 0},
      {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1},
      {INT32_MAX, 2, 2, INT32_MAX},
      {INT32_MIN, 1, 1, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

// The order is name, colour, height, pitch, pixels per inch, size, then the styles that are set.
TEST(FontSpec, TheTextFormNamesEveryFieldAndStyle) {
  FontSpec f;
  EXPECT_EQ(FontToText(f), "MS Sans Serif,0,-11,0,96,8");
  f.name = "Courier New";
  f.pitch = FontPitch::Fixed;
  f.color = -2147483640;
  f.SetSize(10);
  f.bold = f.italic = f.underline = f.strikeout = true;
  EXPECT_EQ(FontToText(f), "Courier New,-2147483640,-13,2,96,10,bold,italic,underline,strikeout");
}

TEST(FontSpec, TextToFontSetsNameColourHeightPitchAndStyles) {
  struct Case {
    const char* text;
    const char* name;
    std::int32_t color, height;
    FontPitch pitch;
    bool bold, italic, underline, strikeout;
  };
  // The height counts and the size field does not: size 99 beside height -13 still gives -13.
  // Blanks around fields are dropped, and styles are found in any order, even run together as in
  // "underlinebold".
  const Case cases[] = {
      {"Arial,255,-13,1,96,10", "Arial", 255, -13, FontPitch::Variable, false, false, false, false},
      {"Arial,255,-13,1,120,99,bold", "Arial", 255, -13, FontPitch::Variable, true, false, false, false},
      {"  Mono,0,16,2,96,12,strikeout,italic  ", "Mono", 0, 16, FontPitch::Fixed, false, true, false, true},
      {"A,0,-11,0", "A", 0, -11, FontPitch::Default, false, false, false, false},  // no size fields at all
      {"Times New Roman, 1 , -12 ,0,96,9,underlinebold", "Times New Roman", 1, -12, FontPitch::Default, true, false,
       true, false},
      {"Шрифт,0,-11,0,96,8", "Шрифт", 0, -11, FontPitch::Default, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FontSpec f;
    f.bold = true;  // styles are set from the text, not added
    // 72 occurs in none of the texts, so a value taken over from them would show.
    f.pixelsPerInch = 72;
    TextToFont(c.text, f);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.color, c.color);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.pitch, c.pitch);
    EXPECT_EQ(f.pixelsPerInch, 72) << "pixels per inch are passed over";
    EXPECT_EQ(f.bold, c.bold);
    EXPECT_EQ(f.italic, c.italic);
    EXPECT_EQ(f.underline, c.underline);
    EXPECT_EQ(f.strikeout, c.strikeout);
  }
}

TEST(FontSpec, ABlankTextLeavesTheFontAndAMalformedOneRaises) {
  FontSpec f;
  f.name = "Kept";
  TextToFont("", f);
  TextToFont("   ", f);
  EXPECT_EQ(f.name, "Kept");
  // The first four fields are required. The rest of the list has numbers that are no numbers, a
  // pitch outside the known ones, a height beyond 32 bits and a blank inside a number.
  for (const char* bad : {"Arial", "Arial,", "Arial,red,-13,1", "Arial,0,-13", "Arial,0,x,1", "Arial,0,-13,7",
                          "Arial,0,-13,-1", "Arial,0,99999999999,0", "Arial,0,1 2,0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TextToFont(bad, f), ConvertError);
    EXPECT_EQ(f.name, "Kept") << "a failed reading changes nothing";
  }
}

// back starts with the defaults, so each field changed in f has to travel through the text.
TEST(FontSpec, TheTextFormGoesBackToTheSameFont) {
  FontSpec f;
  f.name = "DejaVu Sans Mono";
  f.color = 0x00FF00;
  f.height = -15;
  f.pitch = FontPitch::Fixed;
  f.italic = true;
  FontSpec back;
  TextToFont(FontToText(f), back);
  EXPECT_EQ(back, f);
}

}  // namespace
}  // namespace tq::testing
