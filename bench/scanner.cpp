// Scanning a generated modeling-language text of 1 MB, every token's kind and text produced, beside a
// plain pass over the same bytes; keyword lookup by the hash built at load beside a linear search over
// the set with an upper-cased copy per comparison (what a table walk costs).
#include <benchmark/benchmark.h>

#include <random>

#include <tq/base/text.h>
#include <tq/lang/scanner.h>

namespace {

// Appends whole class declarations until the text holds at least the requested bytes, so the
// result runs past the limit by up to one class and never stops mid-declaration. The fixed seed
// makes the name choices repeat from run to run, which keeps timings comparable.
std::string ModelText(std::size_t bytes) {
  std::mt19937 rng(7);
  const char* names[] = {"x", "y1", "speed", "Температура", "k_damp", "mass", "Давление", "v", "omega", "t0"};
  std::string s;
  int n = 0;
  while (s.size() < bytes) {
    ++n;
    s += "-- class number " + std::to_string(n) + " of the generated model\r\n";
    s += "hybrid class Tank" + std::to_string(n) + " extends Base is\r\n";
    s += "  parameter level: double := 1.5E3; volume: vector[3] := [1, 2.5, 3];\r\n";
    s += "  input inflow: double; output outflow: double;\r\n";
    s += "  equations\r\n";
    for (int i = 0; i < 6; ++i) {
      // The modulus must equal the number of entries in names; a larger one would read past the
      // array.
      const char* a = names[rng() % 10];
      const char* b = names[rng() % 10];
      s += "    ";
      s += a;
      s += "' = -";
      s += b;
      s += " * 0.25 + sqrt(abs(" + std::string(a) + ")) ** 2 / (1 + k_damp) - pipe.flow[" + std::to_string(i + 1) +
           "];\r\n";
    }
    s += "  bchart\r\n    state Full; state Empty;\r\n";
    s += "    transition Full => Empty when level <= 0.001 and not Blocked do send Alarm(\"переполнение\");\r\n";
    s += "  end;\r\nend Tank" + std::to_string(n) + ";\r\n";
  }
  return s;
}

const std::string& Text() {
  // Built on the first call and then shared. The benchmarks call Text() before their timing loops,
  // so generation is not timed.
  static const std::string text = ModelText(1 << 20);
  return text;
}

void BM_ScanModelText(benchmark::State& state) {
  tq::LanguageScope language("TQLKW", '"');
  const std::string& text = Text();
  std::size_t tokens = 0;
  for (auto _ : state) {
    // A new scanner for each pass starts again at the first byte; its construction and SetText are
    // part of the measured time.
    tq::TStringScaner s(0xE000);
    s.SetText(text);
    for (;;) {
      const tq::TLexem& l = s.NextLexem();
      benchmark::DoNotOptimize(l.kind);
      benchmark::DoNotOptimize(l.text.data());
      // Counted before the end test, so the closing lkEnd lexeme is included in the tokens counter
      // of each pass.
      ++tokens;
      if (l.kind == tq::lkEnd) break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens) / state.iterations());
}
BENCHMARK(BM_ScanModelText)->Unit(benchmark::kMillisecond);

void BM_ScanModelTextAsLines(benchmark::State& state) {
  tq::LanguageScope language("TQLKW", '"');
  tq::TStrings lines;
  const std::string& text = Text();
  // Splits at CRLF before timing starts. For "ab\r\ncd", b goes 0, 4, 8: the second find fails, e
  // becomes 6, "cd" is stored and 8 ends the loop.
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find("\r\n", b);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(b, e - b));
    b = e + 2;
  }
  for (auto _ : state) {
    tq::TStringArrayScaner s(0xE000);
    s.SetSource(lines);
    while (s.NextLexem().kind != tq::lkEnd) benchmark::DoNotOptimize(s.Lexem().text.data());
  }
  // Counts the full text, line breaks included, although the stored lines lack them, so the rate
  // compares with the whole-text scan.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanModelTextAsLines)->Unit(benchmark::kMillisecond);

// The floor: one pass over the bytes that looks at each of them.
void BM_PlainPassOverText(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (char c : text) lines += (c == '\n');
    // Uses the count, as otherwise the compiler could drop the whole loop.
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainPassOverText)->Unit(benchmark::kMillisecond);

const char* const Words[] = {"level", "begin", "Transition", "x",   "equations",
                             "while", "omega", "Full",       "not", "k_damp"};

void BM_KeywordIndexHash(benchmark::State& state) {
  tq::KeywordsScope keywords("TQLKW");
  for (auto _ : state)
    for (const char* w : Words) benchmark::DoNotOptimize(tq::TScaner::KeywordIndex(w));
  // One iteration looks up all ten words, so the rate is per word.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(Words)));
}
BENCHMARK(BM_KeywordIndexHash);

void BM_KeywordIndexLinear(benchmark::State& state) {
  tq::KeywordsScope keywords("TQLKW");
  auto linear = [](std::string_view word) -> int {
    // The word is cut to 63 characters and upper-cased once, so "Transition" is compared as
    // "TRANSITION".
    std::string w = tq::AsciiUpper(word.substr(0, 63));
    for (std::size_t i = 0; i < tq::TScaner::KeywordCount(); ++i)
      if (tq::AsciiUpper(tq::TScaner::KeywordAt(i)) == w) return static_cast<int>(i);
    // A word outside the set gets here only after a comparison with every keyword, the longest
    // path.
    return -1;
  };
  for (auto _ : state)
    for (const char* w : Words) benchmark::DoNotOptimize(linear(w));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(Words)));
}
BENCHMARK(BM_KeywordIndexLinear);

}  // namespace

#include "language_main.h"
