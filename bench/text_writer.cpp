// Throughput of the indenting text writer: short lines at an indentation, and long lines that are
// cut at break characters and inside quoted literals.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <tq/base/text_writer.h>

namespace {

void BM_ShortLines(benchmark::State& state) {
  const std::string line = "x := a + b * (c - d); ";
  std::size_t bytes = 0;
  for (auto _ : state) {
    tq::TStringsTextWriter w;
    w.Indent();
    w.Indent();
    for (int i = 0; i < 1000; ++i) w.WriteLn(line);
    bytes += 1000 * (line.size() + 4);
    benchmark::DoNotOptimize(w.Lines().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ShortLines);

// The same lines appended to a list directly, indentation included: what the writer's own work
// (the margin check, the blanks written one by one) is compared against.
void BM_ShortLinesBaseline(benchmark::State& state) {
  const std::string line = "x := a + b * (c - d); ";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back("    " + line);
    lines.emplace_back();
    bytes += 1000 * (line.size() + 4);
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ShortLinesBaseline);

void BM_LongCutLines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += (i % 7 == 0) ? "'abc def' + " : "name_" + std::to_string(i) + ", ";
  std::size_t bytes = 0;
  for (auto _ : state) {
    tq::TStringsTextWriter w;
    w.Indent();
    w.WriteLn(text);
    bytes += text.size();
    benchmark::DoNotOptimize(w.Lines().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LongCutLines);

}  // namespace

BENCHMARK_MAIN();
