#pragma once
// Runs the benchmarks of a program as BENCHMARK_MAIN would, after installing the language into the
// object base and the translation into the model, as every program that checks projects does.
#include <benchmark/benchmark.h>

#include <tq/lang/install.h>
#include <tq/translate/install.h>

namespace tq {

inline int RunBenchmarksWithLanguage(int argc, char** argv) {
  InstallLanguage();
  InstallTranslation();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tq
