#pragma once
// xoshiro256** (Blackman and Vigna) with its state seeded by splitmix64: the generator of the model
// runtime, written here once more from the published algorithm, so that the runtime's own can be
// checked against it.
#include <array>
#include <cstdint>

namespace tq::testing {

class Xoshiro256 {
 public:
  explicit Xoshiro256(std::uint64_t seed) {
    for (auto& s : state_) s = SplitMix64(seed);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // [0, 1) from the top 53 bits, and 0 .. n - 1 scaled from it.
  double Uniform01() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  std::int32_t Random(std::int32_t n) {
    return n < 1 ? 0 : static_cast<std::int32_t>(Uniform01() * static_cast<double>(n));
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace tq::testing
