// The cascades' running sums: one loop for each symmetry row and record type, chosen once for a
// window, with the kernels of the row inlined into it.
#include <array>
#include <utility>

#include "detector/cascade/cascade.h"
#include "detector/cascade/feature_kernels.h"

namespace mirel::detector {
namespace {

constexpr int32_t kRejected = -1;

template <int kRow>
[[gnu::always_inline]] inline int Score(const WindowContext& context,
                                        const RectWeakClassifier& record) {
  return kernels::AnyRectScore<kRow>(context, record);
}

template <int kRow>
[[gnu::always_inline]] inline int Score(const WindowContext& context,
                                        const CensusWeakClassifier& record) {
  return kernels::CensusScore<kRow>(context, record, record.kind);
}

// Adds the records' scores to `sum` while it meets their thresholds; false at the first that it
// misses. The context is copied so that no store can change what the loop reads from it.
template <int kRow, typename Record>
[[gnu::always_inline]] inline bool AddScores(const WindowContext& shared, const Record* records,
                                             uint32_t count, int32_t& sum) {
  const WindowContext context = shared;
  int32_t running = sum;
  for (uint32_t r = 0; r < count; ++r) {
    running += Score<kRow>(context, records[r]);
    if (records[r].threshold > running) return false;
  }
  sum = running;
  return true;
}

template <int kRow>
int32_t RunRow(const CascadeStages& stages, const WindowContext& context) {
  int32_t sum = 0;
  if (!AddScores<kRow>(context, stages.rects, stages.rectCount, sum) ||
      !AddScores<kRow>(context, stages.census, stages.censusCount, sum)) {
    return kRejected;
  }
  return sum;
}

template <int kRow>
int32_t RunRowForgiving(const CascadeStages& stages, const WindowContext& context,
                        int32_t protectedCount, int32_t budget) {
  int32_t sum = 0;
  int32_t previous = 0;
  int32_t k = 0;
  const auto run = [&](const auto* records, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r, ++k) {
      const int32_t threshold = records[r].threshold;
      const int32_t t = sum + Score<kRow>(context, records[r]);
      if (threshold > t) {
        if (k < protectedCount || budget <= 0) return false;
        --budget;
        sum += threshold - previous;
      } else {
        sum = t;
      }
      previous = threshold;
    }
    return true;
  };
  if (!run(stages.rects, stages.rectCount) || !run(stages.census, stages.censusCount)) {
    return kRejected;
  }
  return sum;
}

using RowRun = int32_t (*)(const CascadeStages&, const WindowContext&);
using ForgivingRowRun = int32_t (*)(const CascadeStages&, const WindowContext&, int32_t, int32_t);

template <size_t... kRows>
constexpr std::array<RowRun, kSymmetryRows> RowRuns(std::index_sequence<kRows...>) {
  return {&RunRow<static_cast<int>(kRows)>...};
}

template <size_t... kRows>
constexpr std::array<ForgivingRowRun, kSymmetryRows> ForgivingRowRuns(
    std::index_sequence<kRows...>) {
  return {&RunRowForgiving<static_cast<int>(kRows)>...};
}

constexpr auto kRowRuns = RowRuns(std::make_index_sequence<kSymmetryRows>());
constexpr auto kForgivingRowRuns = ForgivingRowRuns(std::make_index_sequence<kSymmetryRows>());

}  // namespace

int32_t RunStages(const CascadeStages& stages, const WindowContext& context, int row) {
  return kRowRuns[row](stages, context);
}

int32_t RunStagesForgiving(const CascadeStages& stages, const WindowContext& context, int row,
                           int32_t protectedCount, int32_t budget) {
  return kForgivingRowRuns[row](stages, context, protectedCount, budget);
}

}  // namespace mirel::detector
