// Writes the values the runtime's suites compare with, computed on the C++ side: the first outputs of
// the random generator for some seeds (the algorithm once more, in the test support), the texts of
// reals in the number formats of the expression language (its own FormatFloat), and its real power.
//   runtime_reference <folder>   writes rng.txt, number_texts.txt and power.txt into <folder>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <tq/lang/floatformat.h>
#include <tq/lang/pdf.h>
#include <tq/testing/xoshiro.h>

namespace {

// Seed, the first 8 outputs, then the first 8 draws of Random(1000000) from the same seed.
void WriteGenerator(std::FILE* out) {
  for (std::uint64_t seed :
       {std::uint64_t{1}, std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{12345}, ~std::uint64_t{0}}) {
    tq::testing::Xoshiro256 outputs(seed), draws(seed);
    std::fprintf(out, "%" PRIu64, seed);
    for (int k = 0; k < 8; ++k) std::fprintf(out, " %" PRIu64, outputs.Next());
    for (int k = 0; k < 8; ++k) std::fprintf(out, " %" PRId32, draws.Random(1000000));
    std::fprintf(out, "\n");
  }
}

// The bits of a real in hexadecimal, then its texts in the general format (8 digits, 3 exponent
// digits: TOSTRING), the fixed format with 3 decimals (a value in a message), and the general format
// with 6 digits (times in run-time messages), separated by "|".
void WriteNumberTexts(std::FILE* out) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.5,
                                2.5,
                                0.0625,
                                0.125,
                                1e20,
                                1e-7,
                                0.1,
                                1.0 / 3,
                                123456789.0,
                                12345678.0,
                                2147483647.5,
                                3e9,
                                5e-324,
                                2.2250738585072014e-308,
                                std::numeric_limits<double>::max(),
                                0.00005,
                                0.000005,
                                999999.5,
                                9.9999999,
                                99999999.5,
                                0.0005,
                                0.0015,
                                0.0025,
                                1.0005,
                                4.0005,
                                -4.0};
  std::mt19937_64 g(20240601);
  for (int k = 0; k < 4000; ++k) {
    double v = 0;
    switch (k % 4) {
      case 0: {
        std::uint64_t bits = g();
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        break;
      }
      case 1: v = std::ldexp(static_cast<double>(g() % 100000), -static_cast<int>(g() % 24)); break;
      case 2:
        v = static_cast<double>(static_cast<std::int64_t>(g() % 20000000) - 10000000) /
            std::pow(10.0, static_cast<int>(g() % 12));
        break;
      default:
        v = std::uniform_real_distribution<double>(-1e6, 1e6)(g) * std::pow(10.0, static_cast<int>(g() % 40) - 20);
        break;
    }
    values.push_back(v);
  }
  for (double v : values) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::fprintf(out, "%016" PRIx64 "|%s|%s|%s\n", bits, tq::FormatFloat(v, tq::ffGeneral, 8, 3).c_str(),
                 tq::FormatFloat(v, tq::ffFixed, 8, 3).c_str(), tq::FormatFloat(v, tq::ffGeneral, 6, 0).c_str());
  }
}

std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Base, exponent and PowerOf of the two, as bits: the edges of its guards, then random pairs.
void WritePowers(std::FILE* out) {
  std::vector<std::pair<double, double>> pairs = {
      {0, 0},        {0, 2},      {0, -1},     {2, -1},           {2, 10},
      {-8, 1.0 / 3}, {1e-323, 2}, {5e-324, 1}, {1e-200, -2},      {1e200, 2},
      {1e200, -2},   {10, 308.5}, {1, -1e300}, {std::nan(""), 2}, {2, std::nan("")},
      {9, 0.5}};
  std::mt19937_64 g(77);
  for (int k = 0; k < 500; ++k)
    pairs.emplace_back(std::uniform_real_distribution<double>(0, 50)(g),
                       std::uniform_real_distribution<double>(-12, 12)(g));
  for (auto [b, e] : pairs)
    std::fprintf(out, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", Bits(b), Bits(e), Bits(tq::PowerOf(b, e)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: runtime_reference <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::FILE* rng = std::fopen((folder / "rng.txt").c_str(), "w");
  std::FILE* texts = std::fopen((folder / "number_texts.txt").c_str(), "w");
  std::FILE* powers = std::fopen((folder / "power.txt").c_str(), "w");
  if (!rng || !texts || !powers) {
    std::fprintf(stderr, "runtime_reference: cannot write into %s\n", argv[1]);
    return 1;
  }
  WriteGenerator(rng);
  WriteNumberTexts(texts);
  WritePowers(powers);
  const bool ok = std::fclose(rng) == 0 && std::fclose(texts) == 0 && std::fclose(powers) == 0;
  return ok ? 0 : 1;
}
