#pragma once
// Small text, number and geometry routines used across the layers. Positions are byte positions.
#include <cstdint>
#include <string>
#include <string_view>

#include <tq/base/strings_buffer.h>

namespace tq {

// Replaces the old text by the new one until none is left; when the new text holds the old one, each
// occurrence of the original text is replaced once, left to right. An empty old text changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
// 1-based position of the last character of the text that is in the set; 0 when none.
std::size_t LastCharOfSet(std::string_view set, std::string_view text);
// The part before the first c, removed from the text together with c; without c the whole text,
// leaving it empty.
std::string CutToken(std::string& text, char c);
// The parts between any of the delimiters, trimmed of blanks, the last always included; an empty
// text gives no parts.
TStrings SplitAtChars(std::string_view text, std::string_view delimiters);
// The text without the characters of the set and without LF, CR and blanks.
std::string DeleteCharsOfSet(std::string_view text, std::string_view set);
std::string PadRight(std::string_view text, std::size_t width);
// Two upper-case hexadecimal digits per byte.
std::string StrToHex(std::string_view text);
const char* BoolToText(bool flag);  // "true" or "false"

int SignOf(double value);  // 1, 0 or -1 (also for NaN)
constexpr int IntMin(int a, int b) { return a < b ? a : b; }
constexpr int IntMax(int a, int b) { return a > b ? a : b; }

struct TPoint {
  std::int32_t X = 0, Y = 0;
};
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
std::string XYToText(std::int32_t x, std::int32_t y);  // "(x,y)"
std::string PointToText(TPoint p);
constexpr bool SamePoint(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }
// Edges included.
constexpr bool PointInRect(TPoint p, TRect r) {
  return r.Left <= p.X && p.X <= r.Right && r.Top <= p.Y && p.Y <= r.Bottom;
}

}  // namespace tq
