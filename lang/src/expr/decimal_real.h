#pragma once
// Reading a real written the one way stored texts and table files write it.
#include <charconv>
#include <optional>
#include <string_view>

namespace tq {

// The whole text as a real: an optional sign, then a digit or ".", with "." as decimal separator and
// an optional exponent; no blanks, "inf", "nan" or hex. A value beyond the range of double (either
// way: too large or too small to be told from 0) is no number.
inline std::optional<double> ReadDecimalReal(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !((t[0] >= '0' && t[0] <= '9') || t[0] == '.')) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace tq
