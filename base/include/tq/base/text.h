#pragma once
// Text helpers shared by every layer. Texts are UTF-8; limits given in characters are enforced in
// bytes and cut at a code-point boundary; upper-casing folds ASCII letters only.
#include <string>
#include <string_view>

namespace tq {

// The longest prefix of s of at most maxBytes bytes that does not split a UTF-8 sequence.
std::string_view CutUtf8(std::string_view s, std::size_t maxBytes);

// ASCII letters upper-cased, every other byte (Cyrillic included) unchanged.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
char AsciiUpperChar(char c);

// Case-insensitive comparison for ASCII letters only.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

}  // namespace tq
