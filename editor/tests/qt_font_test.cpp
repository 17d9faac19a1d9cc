// The configuration's fonts as Qt fonts and back.
#include <gtest/gtest.h>

#include <QFontInfo>

#include <tq/editor/qt_font.h>

namespace tq::testing {
namespace {

TEST(QtFont, TheStoredFontsBecomeQtFontsOfTheirPixelSizeAndPitch) {
  FontSpec window;  // "MS Sans Serif", 8 points at 96 pixels per inch
  const QFont w = ToQFont(window);
  EXPECT_EQ(w.family(), "MS Sans Serif");
  // 8 points at 96 pixels per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11; the 10 points
  // below make 13.33, so 13.
  EXPECT_EQ(w.pixelSize(), 11);
  EXPECT_FALSE(w.fixedPitch());
  EXPECT_EQ(w.styleHint(), QFont::SansSerif);

  FontSpec editor = window;
  editor.name = "Courier New";
  editor.pitch = FontPitch::Fixed;
  editor.SetSize(10);
  editor.bold = editor.underline = true;
  const QFont e = ToQFont(editor);
  EXPECT_EQ(e.pixelSize(), 13);
  EXPECT_TRUE(e.fixedPitch());
  EXPECT_EQ(e.styleHint(), QFont::TypeWriter);
  EXPECT_TRUE(e.bold());
  EXPECT_TRUE(e.underline());
  EXPECT_FALSE(e.italic());
  // QFontInfo describes the font the system matched, not the one requested, so this line needs a
  // fixed-pitch font installed.
  EXPECT_TRUE(QFontInfo(e).fixedPitch()) << "the system finds a fixed-pitch font for it";
}

TEST(QtFont, AQtFontComesBackInTheStoredForm) {
  FontSpec f;
  f.name = "DejaVu Sans";
  f.height = -15;
  f.italic = f.strikeout = true;
  // A QFont carries neither colour nor pixels per inch, so both are handed in for the whole
  // FontSpec to compare equal.
  const FontSpec back = FromQFont(ToQFont(f), f.color, f.pixelsPerInch);
  EXPECT_EQ(back, f);

  QFont points("Mono");
  // A font set in points has no pixel size (pixelSize() is -1), so the height has to come from 12
  // * 96 / 72 = 16, stored negative.
  points.setPointSize(12);
  points.setFixedPitch(true);
  const FontSpec p = FromQFont(points, 255, 96);
  EXPECT_EQ(p.height, -16);
  EXPECT_EQ(p.Size(), 12);
  EXPECT_EQ(p.pitch, FontPitch::Fixed);
  EXPECT_EQ(p.color, 255);
}

}  // namespace
}  // namespace tq::testing
