/*
 * Converts between the program's FontSpec and QFont. Sizes travel as pixel heights: ToQFont drops
 * the sign, and FromQFont writes the height as a negative number.
 */
#include <tq/editor/qt_font.h>

#include <cmath>

namespace tq {

QFont ToQFont(const FontSpec& font) {
  QFont f(QString::fromStdString(font.name));
  // A height of 0 leaves the size to Qt's default.
  if (font.height != 0) f.setPixelSize(std::abs(font.height));
  f.setFixedPitch(font.pitch == FontPitch::Fixed);
  f.setStyleHint(font.pitch == FontPitch::Fixed ? QFont::TypeWriter : QFont::SansSerif);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeout);
  return f;
}

FontSpec FromQFont(const QFont& font, std::int32_t color, std::int32_t pixelsPerInch) {
  FontSpec f;
  f.name = font.family().toStdString();
  f.color = color;
  f.pixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
  // A font sized in points reports pixelSize -1 and is converted: 10 points at 96 pixels per inch
  // give 13.33, stored as -13.
  if (font.pixelSize() > 0)
    f.height = -font.pixelSize();
  else
    f.height = -static_cast<std::int32_t>(std::lround(font.pointSizeF() * f.pixelsPerInch / 72.0));
  f.pitch = font.fixedPitch() ? FontPitch::Fixed : FontPitch::Default;
  f.bold = font.bold();
  f.italic = font.italic();
  f.underline = font.underline();
  f.strikeout = font.strikeOut();
  return f;
}

}  // namespace tq
