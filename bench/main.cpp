// bench [--sizes=1,12,48] [--repetitions=5] [--only=TEXT] [--digests]: the table of the engine's
// operations, or of those whose names hold TEXT.
// bench --micro [Google Benchmark's flags]: the benchmarks of the steps inside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/table.h"
#include "support/dataset.h"

namespace {

int RunMicroBenchmarks(int argc, char** argv) {
  benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

std::vector<int> ParseSizes(std::string_view list) {
  std::vector<int> sizes;
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    const int size = std::atoi(std::string(list.substr(start, end - start)).c_str());
    if (size <= 0) return {};
    sizes.push_back(size);
    start = end + 1;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (!mirel::support::HaveFaces()) {
    std::fprintf(stderr, "The benchmarks need the labelled photographs in %s.\n",
                 mirel::support::FacesFolder().c_str());
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "--micro") == 0) {
    argv[1] = argv[0];
    return RunMicroBenchmarks(argc - 1, argv + 1);
  }

  std::vector<int> sizes = {1, 12, 48};
  mirel::bench::TableOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--sizes=")) {
      sizes = ParseSizes(argument.substr(8));
    } else if (argument.starts_with("--repetitions=")) {
      options.repetitions = std::atoi(argv[i] + 14);
    } else if (argument.starts_with("--only=")) {
      options.only = argument.substr(7);
    } else if (argument == "--digests") {
      options.digests = true;
    } else {
      sizes.clear();
    }
    if (sizes.empty() || options.repetitions < 1) {
      std::fprintf(stderr,
                   "usage: %s [--sizes=1,12,48] [--repetitions=5] [--only=TEXT] [--digests]\n"
                   "       %s --micro [Google Benchmark's flags]\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  options.megapixels = sizes;
  return mirel::bench::PrintTable(options) ? 0 : 1;
}
