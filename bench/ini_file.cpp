// Ini files of a project's size and far beyond: reading a file of n window sections, reading every
// value in random order (each lookup should cost the same however large the file), and writing n
// values one by one written through (each rewrites the file) against the same writes in one update.
// The reading is compared with splitting the same text into lines, the least a reader does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <tq/platform/ini_file.h>
#include <tq/testing/temp_dir.h>

namespace {

constexpr int KeysPerSection = 20;

// n "Window i" sections of KeysPerSection keys each.
std::string WindowSections(int n) {
  std::string text = "; desktop\n[PRJMAN]\nWINCOUNT=" + std::to_string(n) + "\n\n";
  for (int i = 0; i < n; ++i) {
    text += "[Window " + std::to_string(i) + "]\n";
    for (int k = 0; k < KeysPerSection; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(i * k) + "\n";
    text += "\n";
  }
  return text;
}

tq::testing::TempDir& Dir() {
  static tq::testing::TempDir dir("tq-bench-ini");
  return dir;
}

void BM_IniOpen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = Dir().Write("open.ini", WindowSections(n));
  for (auto _ : state) {
    const tq::IniFile ini(path);
    benchmark::DoNotOptimize(ini.SectionExists("PRJMAN"));
  }
  state.SetItemsProcessed(state.iterations() * n * KeysPerSection);
}
BENCHMARK(BM_IniOpen)->RangeMultiplier(10)->Range(10, 10000);

void BM_IniOpenBaseline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = Dir().Write("open.ini", WindowSections(n));
  for (auto _ : state) {
    const std::string text = tq::testing::TempDir::Read(path);
    std::vector<std::string> lines;
    for (std::size_t from = 0, at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.emplace_back(text, from, at - from);
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetItemsProcessed(state.iterations() * n * KeysPerSection);
}
BENCHMARK(BM_IniOpenBaseline)->RangeMultiplier(10)->Range(10, 10000);

void BM_IniReadEveryValueRandomly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const tq::IniFile ini(Dir().Write("read.ini", WindowSections(n)));
  std::vector<std::pair<std::string, std::string>> keys;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < KeysPerSection; ++k)
      keys.emplace_back("WINDOW " + std::to_string(i), "key" + std::to_string(k));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  for (auto _ : state)
    for (const auto& [section, key] : keys) benchmark::DoNotOptimize(ini.ReadInteger(section, key, -1));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_IniReadEveryValueRandomly)->RangeMultiplier(10)->Range(10, 10000);

// n keys written into a file of n sections, each written through (rewriting the file) or all in
// one update, written once at its end.
void WriteKeys(benchmark::State& state, bool oneUpdate) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = WindowSections(n);
  for (auto _ : state) {
    state.PauseTiming();
    tq::IniFile ini(Dir().Write("write.ini", text));
    state.ResumeTiming();
    if (oneUpdate) ini.BeginUpdate();
    for (int i = 0; i < n; ++i) ini.WriteInteger("Window " + std::to_string(i), "ONTOP", i);
    if (oneUpdate) ini.EndUpdate();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_IniWriteThrough(benchmark::State& state) { WriteKeys(state, false); }
BENCHMARK(BM_IniWriteThrough)->RangeMultiplier(10)->Range(10, 1000);

void BM_IniWriteInOneUpdate(benchmark::State& state) { WriteKeys(state, true); }
BENCHMARK(BM_IniWriteInOneUpdate)->RangeMultiplier(10)->Range(10, 10000);

}  // namespace

BENCHMARK_MAIN();
