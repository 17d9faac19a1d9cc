#pragma once
// The main of a benchmark program over the expression language and what stands on it: the language
// is installed into the object base and the translation into the model first (as every program
// that checks projects does), then the benchmarks run as BENCHMARK_MAIN would run them.
#include <benchmark/benchmark.h>

#include <tq/lang/install.h>
#include <tq/translate/install.h>

int main(int argc, char** argv) {
  tq::InstallLanguage();
  tq::InstallTranslation();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
