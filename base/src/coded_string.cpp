#include <optional>
#include <utility>

#include <tq/base/coded_string.h>

namespace tq {
namespace {

// splitmix64: a small, well-mixed generator, seeded from the key, so the same key always gives the
// same permutation on every machine.
std::uint64_t SplitMix(std::uint64_t& s) {
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct Permutation {
  std::string key;
  std::optional<StringCoder> coder;
};

// Two keys are kept: a record coded under a base's keyword is usually read right after the keyword
// itself was decoded under its own key, and rebuilding the table each time costs more than the text.
const StringCoder& PermutationFor(std::string_view key) {
  thread_local Permutation slots[2];
  thread_local int recent = 0;
  for (int k : {recent, 1 - recent}) {
    if (slots[k].coder && slots[k].key == key) {
      recent = k;
      return *slots[k].coder;
    }
  }
  const int k = 1 - recent;  // the one used less recently
  Permutation& p = slots[k];
  p.coder.emplace(key);
  p.key.assign(key);
  recent = k;
  return *p.coder;
}

// Up to the first zero byte (or length).
std::span<char> UpToZero(char* text, std::size_t length) {
  std::size_t n = 0;
  while (n < length && text[n] != 0) ++n;
  return {text, n};
}

}  // namespace

StringCoder::StringCoder(std::string_view key) {
  std::uint64_t seed = 0xCBF29CE484222325ull;  // FNV-1a of the key
  for (unsigned char c : key) seed = (seed ^ c) * 0x100000001B3ull;
  for (int i = 0; i < 256; ++i) code_[i] = static_cast<std::uint8_t>(i);
  // Fisher-Yates over 1..255: 0 stays fixed so a coded text keeps its terminator.
  for (int i = 255; i > 1; --i) {
    int j = 1 + static_cast<int>(SplitMix(seed) % static_cast<std::uint64_t>(i));
    std::swap(code_[i], code_[j]);
  }
  for (int i = 0; i < 256; ++i) decode_[code_[i]] = static_cast<std::uint8_t>(i);
}

const StringCoder& StringCoder::OfEmptyKey() {
  static const StringCoder empty{std::string_view{}};
  return empty;
}

std::string CodePrintableString(std::string_view text, std::string_view key) { return PermutationFor(key).Code(text); }
std::string DecodePrintableString(std::string_view text, std::string_view key) {
  return PermutationFor(key).Decode(text);
}
void CodePChar(char* text, std::size_t length, std::string_view key) {
  PermutationFor(key).CodeInPlace(UpToZero(text, length));
}
void DecodePChar(char* text, std::size_t length, std::string_view key) {
  PermutationFor(key).DecodeInPlace(UpToZero(text, length));
}

}  // namespace tq
