/*
 * Turns a font into one comma-separated line of text and back, and converts between point size and
 * pixel height with a rounding multiply-divide. The writer and the reader rely on the same field
 * order, so they have to change together. The reader passes over the stored resolution and size,
 * because the height alone is restored.
 */
#include <tq/platform/font_spec.h>

#include <charconv>

#include <tq/base/textops.h>
#include <tq/base/variant.h>

#include "trim.h"

namespace tq {

namespace {

// Takes the next field off rest, so the calls must follow the field order. Blanks around the
// number are allowed; an empty field or trailing characters throw. A leading + is stepped over
// because from_chars does not accept it.
std::int32_t DecimalField(std::string& rest) {
  const std::string field = CutToken(rest, ',');
  const std::string_view t = TrimBlanks(field);
  std::int32_t value = 0;
  const char* begin = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw ConvertError("'" + field + "' is not a valid integer value");
  return value;
}

}  // namespace

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(a) * b;
  std::int64_t divisor = c;
  if (divisor < 0) {
    divisor = -divisor;
    product = -product;
  }
  // Halves round away from zero: 1 * 1 / 2 gives 1 and -1 * 1 / 2 gives -1.
  const std::int64_t result = product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
  if (result < INT32_MIN || result > INT32_MAX) return -1;
  return static_cast<std::int32_t>(result);
}

std::int32_t FontSpec::Size() const { return -MulDiv(height, 72, pixelsPerInch); }

// Heights are negative for positive sizes: 8 points at 96 pixels per inch give -11, and Size()
// turns -11 back into 8.
void FontSpec::SetSize(std::int32_t points) { height = -MulDiv(points, pixelsPerInch, 72); }

std::string FontToText(const FontSpec& font) {
  std::string text = font.name + "," + std::to_string(font.color) + "," + std::to_string(font.height) + "," +
                     std::to_string(static_cast<std::int32_t>(font.pitch)) + "," + std::to_string(font.pixelsPerInch) +
                     "," + std::to_string(font.Size());
  if (font.bold) text += ",bold";
  if (font.italic) text += ",italic";
  if (font.underline) text += ",underline";
  if (font.strikeout) text += ",strikeout";
  return text;
}

void TextToFont(std::string_view text, FontSpec& font) {
  std::string rest(TrimBlanks(text));
  if (rest.empty()) return;
  // Fields go into a copy, so a throw halfway leaves the caller's font as it was.
  FontSpec read = font;
  read.name = CutToken(rest, ',');
  read.color = DecimalField(rest);
  read.height = DecimalField(rest);
  const std::int32_t pitch = DecimalField(rest);
  if (pitch < 0 || pitch > 2) throw ConvertError("'" + std::to_string(pitch) + "' is not a font pitch");
  read.pitch = static_cast<FontPitch>(pitch);
  CutToken(rest, ',');  // pixels per inch
  CutToken(rest, ',');  // size
  read.bold = rest.find("bold") != std::string::npos;
  read.italic = rest.find("italic") != std::string::npos;
  read.underline = rest.find("underline") != std::string::npos;
  read.strikeout = rest.find("strikeout") != std::string::npos;
  font = std::move(read);
}

}  // namespace tq
