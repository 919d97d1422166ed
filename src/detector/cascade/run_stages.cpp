// The cascades' running sums: one loop for each symmetry row and record type, chosen once for a
// window, with the kernels of the row inlined into it. A record's grid is either scaled to the
// window on the spot or read from the corners made for the level.
#include <array>
#include <type_traits>
#include <utility>

#include "detector/cascade/cascade.h"
#include "detector/cascade/feature_kernels.h"

namespace mirel::detector {
namespace {

constexpr int32_t kRejected = -1;

// The records' grids scaled to the window for each record.
template <int kRow>
struct ScaledGrids {
  [[gnu::always_inline]] int Score(const WindowContext& context, const RectWeakClassifier& record,
                                   uint32_t) const {
    return kernels::AnyRectScore<kRow>(context, record);
  }
  [[gnu::always_inline]] int Score(const WindowContext& context, const CensusWeakClassifier& record,
                                   uint32_t) const {
    return kernels::CensusScore<kRow>(context, record, record.kind);
  }
};

// The records' grids read from the corners made for the scale: record r of each type at entry r.
template <int kRow>
struct TabledGrids {
  StageCorners corners;

  [[gnu::always_inline]] int Score(const WindowContext& context, const RectWeakClassifier& record,
                                   uint32_t r) const {
    return kernels::AnyRectScoreAt<kRow>(context, record, corners.rects[r]);
  }
  [[gnu::always_inline]] int Score(const WindowContext& context, const CensusWeakClassifier& record,
                                   uint32_t r) const {
    return kernels::CensusScoreAt<kRow>(context, record, record.kind, corners.census[r]);
  }
};

// Adds the records' scores to `sum` while it meets their thresholds; false at the first that it
// misses. The context is copied so that no store can change what the loop reads from it.
template <typename Grids, typename Record>
[[gnu::always_inline]] inline bool AddScores(const Grids& grids, const WindowContext& shared,
                                             const Record* records, uint32_t count, int32_t& sum) {
  const WindowContext context = shared;
  int32_t running = sum;
  for (uint32_t r = 0; r < count; ++r) {
    running += grids.Score(context, records[r], r);
    if (records[r].threshold > running) return false;
  }
  sum = running;
  return true;
}

template <typename Grids>
int32_t RunRow(const CascadeStages& stages, const Grids& grids, const WindowContext& context) {
  int32_t sum = 0;
  if (!AddScores(grids, context, stages.rects, stages.rectCount, sum) ||
      !AddScores(grids, context, stages.census, stages.censusCount, sum)) {
    return kRejected;
  }
  return sum;
}

template <typename Grids>
int32_t RunRowForgiving(const CascadeStages& stages, const Grids& grids,
                        const WindowContext& context, int32_t protectedCount, int32_t budget) {
  int32_t sum = 0;
  int32_t previous = 0;
  int32_t k = 0;
  const auto run = [&](const auto* records, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r, ++k) {
      const int32_t threshold = records[r].threshold;
      const int32_t t = sum + grids.Score(context, records[r], r);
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

template <int kRow>
int32_t RunScaled(const CascadeStages& stages, const WindowContext& context) {
  return RunRow(stages, ScaledGrids<kRow>(), context);
}

template <int kRow>
int32_t RunScaledForgiving(const CascadeStages& stages, const WindowContext& context,
                           int32_t protectedCount, int32_t budget) {
  return RunRowForgiving(stages, ScaledGrids<kRow>(), context, protectedCount, budget);
}

template <int kRow>
int32_t RunTabled(const CascadeStages& stages, const StageCorners& corners,
                  const WindowContext& context) {
  return RunRow(stages, TabledGrids<kRow>{corners}, context);
}

template <int kRow>
int32_t RunTabledForgiving(const CascadeStages& stages, const StageCorners& corners,
                           const WindowContext& context, int32_t protectedCount, int32_t budget) {
  return RunRowForgiving(stages, TabledGrids<kRow>{corners}, context, protectedCount, budget);
}

template <int kRow>
void MakeCorners(const CascadeStages& stages, const WindowContext& context, RectCorners* rects,
                 int32_t* census) {
  for (uint32_t r = 0; r < stages.rectCount; ++r) {
    rects[r] = kernels::AnyRectGridCorners<kRow>(context, stages.rects[r]);
  }
  for (uint32_t r = 0; r < stages.censusCount; ++r) {
    census[r] = kernels::CensusOrigin<kRow>(context, stages.census[r]);
  }
}

// The function that `make` gives for each row, indexed by row.
template <typename Make, size_t... kRows>
constexpr auto ByRow(Make make, std::index_sequence<kRows...>) {
  return std::array{make(std::integral_constant<int, static_cast<int>(kRows)>())...};
}

template <typename Make>
constexpr auto ByRow(Make make) {
  return ByRow(make, std::make_index_sequence<kSymmetryRows>());
}

constexpr auto kScaledRuns = ByRow([](auto row) { return &RunScaled<row()>; });
constexpr auto kScaledForgivingRuns = ByRow([](auto row) { return &RunScaledForgiving<row()>; });
constexpr auto kTabledRuns = ByRow([](auto row) { return &RunTabled<row()>; });
constexpr auto kTabledForgivingRuns = ByRow([](auto row) { return &RunTabledForgiving<row()>; });
constexpr auto kCornerMakers = ByRow([](auto row) { return &MakeCorners<row()>; });

}  // namespace

int32_t RunStages(const CascadeStages& stages, const WindowContext& context, int row) {
  return kScaledRuns[row](stages, context);
}

int32_t RunStagesForgiving(const CascadeStages& stages, const WindowContext& context, int row,
                           int32_t protectedCount, int32_t budget) {
  return kScaledForgivingRuns[row](stages, context, protectedCount, budget);
}

void MakeStageCorners(const CascadeStages& stages, const WindowContext& context, int row,
                      RectCorners* rects, int32_t* census) {
  kCornerMakers[row](stages, context, rects, census);
}

int32_t RunStages(const CascadeStages& stages, const StageCorners& corners,
                  const WindowContext& context, int row) {
  return kTabledRuns[row](stages, corners, context);
}

int32_t RunStagesForgiving(const CascadeStages& stages, const StageCorners& corners,
                           const WindowContext& context, int row, int32_t protectedCount,
                           int32_t budget) {
  return kTabledForgivingRuns[row](stages, corners, context, protectedCount, budget);
}

}  // namespace mirel::detector
