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

// Initialize takes the flags it knows out of argv, so whatever is left after the program's name is
// an error. The default unit is set before it, and a benchmark that names its own unit keeps that.
int RunMicroBenchmarks(int argc, char** argv) {
  benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

// Gives an empty list when a piece is not a positive number, which the caller takes as a usage
// error. "1,12" gives 1 and 12; "1," fails, because the empty piece after the comma reads as 0.
std::vector<int> ParseSizes(std::string_view list) {
  std::vector<int> sizes;
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    const int size = std::atoi(std::string(list.substr(start, end - start)).c_str());
    if (size <= 0) return {};
    sizes.push_back(size);
    // After the last piece this is one past the size, which ends the loop.
    start = end + 1;
  }
  return sizes;
}

void PrintUsage(FILE* out, const char* program) {
  std::fprintf(out,
               "usage: %s [--sizes=1,12,48] [--repetitions=5] [--only=TEXT] [--digests]\n"
               "       %s --micro [Google Benchmark's flags]\n",
               program, program);
}

void PrintHelp(const char* program) {
  PrintUsage(stdout, program);
  std::printf(
      "\nTimes each of the engine's operations on a portrait of each size and prints, for each,\n"
      "the median wall-clock time, the most heap that its engine held meanwhile and the time to\n"
      "copy the frame. It needs the labelled photographs.\n\n"
      "  --sizes=LIST        megapixels of the portraits, with commas between them (1,12,48)\n"
      "  --repetitions=N     runs of each operation, of which the median is given (5)\n"
      "  --only=TEXT         only the operations whose names hold TEXT\n"
      "  --digests           a digest of what each operation gives in each format, in place of\n"
      "                      the times, so that a faster loop can be shown to change no byte\n"
      "  --micro             the benchmarks of the steps inside the operations; the flags after\n"
      "                      it are Google Benchmark's (--micro --help lists them)\n"
      "  --help              this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the photographs are looked for, so that the help can be read without them.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintHelp(argv[0]);
    return 0;
  }
  // Both the table and the micro benchmarks need the photographs.
  if (!mirel::support::HaveFaces()) {
    std::fputs(mirel::support::MissingFaces("bench").c_str(), stderr);
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "--micro") == 0) {
    // Drops --micro by moving the program's name over it: "bench --micro --x" is passed on as
    // "bench --x". It is recognised only as the first argument.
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
      // 14 is the length of "--repetitions=". Text that is no number gives 0, which is refused
      // below.
      options.repetitions = std::atoi(argv[i] + 14);
    } else if (argument.starts_with("--only=")) {
      options.only = argument.substr(7);
    } else if (argument == "--digests") {
      options.digests = true;
    } else {
      // An unknown argument empties the sizes, and so ends in the same usage message as a bad
      // list.
      sizes.clear();
    }
    if (sizes.empty() || options.repetitions < 1) {
      PrintUsage(stderr, argv[0]);
      std::fprintf(stderr, "%s --help says more.\n", argv[0]);
      return 2;
    }
  }
  options.megapixels = sizes;
  // The exit code is 1 when an operation failed, and 2 above for a wrong command line.
  return mirel::bench::PrintTable(options) ? 0 : 1;
}
