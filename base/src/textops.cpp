/*
 * Helpers that build edited copies of a text: replacing, splitting, filtering, padding and
 * formatting. They keep no state between calls, and CutToken is the one that changes its argument.
 * Searching and counting go byte by byte, so a multi-byte character counts as several.
 */
#include <tq/base/textops.h>

namespace tq {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// An empty oldText matches everywhere, so the text comes back unchanged. When newText contains
// oldText the text is passed over once; otherwise replacing goes on until no occurrence is left,
// even one formed by an earlier replacement.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
  std::string r(text);
  if (oldText.empty()) return r;
  if (newText.find(oldText) != std::string_view::npos) {
    // Replacing again from the start would never end: replace what the text holds, once each.
    std::size_t pos = 0;
    while ((pos = r.find(oldText, pos)) != std::string::npos) {
      r.replace(pos, oldText.size(), newText);
      pos += newText.size();
    }
    return r;
  }
  // Searching again from the start finds nothing before pos - |old| + 1: everything before the
  // replaced place held no occurrence, and a new one must overlap the inserted text or follow it.
  std::size_t pos = 0;
  while ((pos = r.find(oldText, pos)) != std::string::npos) {
    r.replace(pos, oldText.size(), newText);
    // Steps back far enough to catch an occurrence that begins before the replaced place. With
    // "aab", "ab" and "b", the match at 1 leaves "ab", pos returns to 0, and the second match
    // leaves "b".
    pos = pos >= oldText.size() - 1 ? pos - (oldText.size() - 1) : 0;
  }
  return r;
}

// The result is a position counted from 1, so 0 can mean that no character was found: ",;" in
// "a,b;c" gives 4.
std::size_t LastCharOfSet(std::string_view set, std::string_view text) {
  std::size_t p = text.find_last_of(set);
  return p == std::string_view::npos ? 0 : p + 1;
}

// Takes the text before the first c and removes it from text together with that c. Without a c the
// whole text is the token and text is left empty, so "a;" and "a" end alike.
std::string CutToken(std::string& text, char c) {
  std::size_t p = text.find(c);
  std::string token;
  if (p == std::string::npos) {
    token.swap(text);
  } else {
    token = text.substr(0, p);
    text.erase(0, p + 1);
  }
  return token;
}

// An empty text gives no items; any other gives one more item than it has delimiters, blanks
// trimmed: "a, ,b" split at "," gives "a", "" and "b".
TStrings SplitAtChars(std::string_view text, std::string_view delimiters) {
  TStrings r;
  if (text.empty()) return r;
  std::size_t start = 0;
  while (true) {
    std::size_t p = text.find_first_of(delimiters, start);
    if (p == std::string_view::npos) {
      r.emplace_back(TrimBlanks(text.substr(start)));
      break;
    }
    r.emplace_back(TrimBlanks(text.substr(start, p - start)));
    start = p + 1;
  }
  return r;
}

// Line ends and spaces go even when set does not name them; a tab stays unless it does.
std::string DeleteCharsOfSet(std::string_view text, std::string_view set) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && set.find(c) == std::string_view::npos) r += c;
  return r;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string r(text);
  if (r.size() < width) r.append(width - r.size(), ' ');
  return r;
}

std::string StrToHex(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(text.size() * 2);
  // The unsigned type matters: a negative char would index in front of digits. Byte 0xE9 gives
  // "E9".
  for (unsigned char c : text) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

const char* BoolToText(bool flag) { return flag ? "true" : "false"; }

int SignOf(double value) { return value > 0 ? 1 : (value == 0 ? 0 : -1); }

std::string XYToText(std::int32_t x, std::int32_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

std::string PointToText(TPoint p) { return XYToText(p.X, p.Y); }

}  // namespace tq
