#pragma once
// The main of a benchmark program over the expression language and what stands on it: the language
// is installed into the object base and the translation into the model first (as every program
// that checks projects does), then the benchmarks run as BENCHMARK_MAIN would run them.
#include "run_with_language.h"

int main(int argc, char** argv) { return tq::RunBenchmarksWithLanguage(argc, argv); }
