#pragma once
// The main of a benchmark program over the expression language: the language is installed into
// the object base first, then the benchmarks run as BENCHMARK_MAIN would run them.
#include <benchmark/benchmark.h>

#include <tq/lang/install.h>

int main(int argc, char** argv) {
  tq::InstallLanguage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
