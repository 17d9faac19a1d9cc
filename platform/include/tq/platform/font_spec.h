#pragma once
// A font as the configuration keeps it, and its text form in the registry: name, colour, height,
// pitch, pixels per inch and size in decimal, joined by ",", then ",bold", ",italic", ",underline"
// and ",strikeout" for each style the font has ("MS Sans Serif,0,-11,0,96,8"). The height and the
// size are one measure in two units: a negative height is the characters' height in pixels, a
// positive one the height of their cells; the size is in points at the font's pixels per inch.
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

enum class FontPitch : std::int32_t { Default = 0, Variable = 1, Fixed = 2 };

struct FontSpec {
  std::string name = "MS Sans Serif";
  std::int32_t color = 0;  // a colour value: red in the low byte, then green and blue
  std::int32_t height = -11;
  FontPitch pitch = FontPitch::Default;
  std::int32_t pixelsPerInch = 96;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;

  std::int32_t Size() const;
  // The height that gives this size at the font's pixels per inch.
  void SetSize(std::int32_t points);

  bool operator==(const FontSpec&) const = default;
};

// a * b / c rounded to the nearest integer, halves away from zero, in 64 bits; -1 when c is 0.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

std::string FontToText(const FontSpec& font);
// For a text that is not blank: sets name, colour, height and pitch from its fields in that order
// (pixels per inch and size are passed over) and the styles from the words found after them. A
// number field that is not a decimal integer, or a pitch other than 0, 1 and 2, raises ConvertError
// (<tq/base/variant.h>) and leaves the font as it was.
void TextToFont(std::string_view text, FontSpec& font);

}  // namespace tq
