#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/dataset.h"

int main(int argc, char** argv) {
  benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!mirel::support::HaveFaces()) {
    std::fprintf(stderr, "The benchmarks need the labelled photographs in %s.\n",
                 mirel::support::FacesFolder().c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
