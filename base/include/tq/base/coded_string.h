#pragma once
// Coded strings: a keyed permutation of the bytes 1..255 that leaves 0 fixed, so a coded text keeps
// its length and its zero terminator.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tq {

// The permutation of one key, made once: what codes many texts under the same key (a base's
// keyword) holds one of these instead of the key, so that no text pays for finding its table.
class StringCoder {
 public:
  explicit StringCoder(std::string_view key);
  // The empty key's, made once: what a base without a keyword, or an object without a base, codes with.
  static const StringCoder& OfEmptyKey();

  std::string Code(std::string_view text) const { return Mapped(text, code_); }
  std::string Decode(std::string_view text) const { return Mapped(text, decode_); }
  // Every byte of bytes, zeros included (they stay zeros).
  void CodeInPlace(std::span<char> bytes) const { MapInPlace(bytes, code_); }
  void DecodeInPlace(std::span<char> bytes) const { MapInPlace(bytes, decode_); }
  void CodeInPlace(std::span<std::uint8_t> bytes) const { MapInPlace(bytes, code_); }
  void DecodeInPlace(std::span<std::uint8_t> bytes) const { MapInPlace(bytes, decode_); }

  using Table = std::array<std::uint8_t, 256>;

 private:
  static std::string Mapped(std::string_view text, const Table& table) {
    std::string r(text);
    MapInPlace(std::span<char>(r), table);
    return r;
  }
  template <typename Byte>
  static void MapInPlace(std::span<Byte> bytes, const Table& table) {
    for (Byte& c : bytes) c = static_cast<Byte>(table[static_cast<std::uint8_t>(c)]);
  }

  Table code_;
  Table decode_;
};

std::string CodePrintableString(std::string_view text, std::string_view key);
std::string DecodePrintableString(std::string_view text, std::string_view key);

// The same for a zero-terminated text in place: bytes up to the first zero (or length) are coded.
void CodePChar(char* text, std::size_t length, std::string_view key);
void DecodePChar(char* text, std::size_t length, std::string_view key);

}  // namespace tq
