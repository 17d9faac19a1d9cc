#include <array>
#include <cstring>

#include <tq/base/coded_string.h>

namespace tq {
namespace {

struct Permutation {
  std::string key;
  std::array<std::uint8_t, 256> code{};
  std::array<std::uint8_t, 256> decode{};
};

// splitmix64: a small, well-mixed generator, seeded from the key, so the same key always gives the
// same permutation on every machine.
std::uint64_t SplitMix(std::uint64_t& s) {
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Two keys are kept: a record coded under a base's keyword is usually read right after the keyword
// itself was decoded under its own key, and rebuilding the table each time costs more than the text.
const Permutation& PermutationFor(std::string_view key) {
  thread_local Permutation slots[2];
  thread_local bool made[2] = {false, false};
  thread_local int recent = 0;
  for (int k : {recent, 1 - recent}) {
    if (made[k] && slots[k].key == key) {
      recent = k;
      return slots[k];
    }
  }
  const int k = 1 - recent;  // the one used less recently
  Permutation& p = slots[k];
  std::uint64_t seed = 0xCBF29CE484222325ull;  // FNV-1a of the key
  for (unsigned char c : key) seed = (seed ^ c) * 0x100000001B3ull;
  for (int i = 0; i < 256; ++i) p.code[i] = static_cast<std::uint8_t>(i);
  // Fisher-Yates over 1..255: 0 stays fixed so a coded text keeps its terminator.
  for (int i = 255; i > 1; --i) {
    int j = 1 + static_cast<int>(SplitMix(seed) % static_cast<std::uint64_t>(i));
    std::swap(p.code[i], p.code[j]);
  }
  for (int i = 0; i < 256; ++i) p.decode[p.code[i]] = static_cast<std::uint8_t>(i);
  p.key.assign(key);
  made[k] = true;
  recent = k;
  return p;
}

std::string Map(std::string_view text, const std::array<std::uint8_t, 256>& table) {
  std::string r(text);
  for (char& c : r) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return r;
}

void MapInPlace(char* text, std::size_t length, const std::array<std::uint8_t, 256>& table) {
  for (std::size_t i = 0; i < length && text[i] != 0; ++i)
    text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
}

}  // namespace

std::string CodePrintableString(std::string_view text, std::string_view key) {
  return Map(text, PermutationFor(key).code);
}
std::string DecodePrintableString(std::string_view text, std::string_view key) {
  return Map(text, PermutationFor(key).decode);
}
void CodePChar(char* text, std::size_t length, std::string_view key) {
  MapInPlace(text, length, PermutationFor(key).code);
}
void DecodePChar(char* text, std::size_t length, std::string_view key) {
  MapInPlace(text, length, PermutationFor(key).decode);
}

}  // namespace tq
