#pragma once
// Coded strings: a keyed permutation of the bytes 1..255 that leaves 0 fixed, so a coded text keeps
// its length and its zero terminator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq {

std::string CodePrintableString(std::string_view text, std::string_view key);
std::string DecodePrintableString(std::string_view text, std::string_view key);

// The same for a zero-terminated text in place: bytes up to the first zero (or length) are coded.
void CodePChar(char* text, std::size_t length, std::string_view key);
void DecodePChar(char* text, std::size_t length, std::string_view key);

}  // namespace tq
