/*
 * Holds the loop that runs a cascade's weak classifiers to a plain reference, the evaluators in
 * kFeatureEvaluators called one record at a time. RandomFrame supplies noise with its integral
 * image, and its Context describes one window at a given scale. Both tests go over the built-in
 * cascades, six scales and the symmetry rows: the first takes records singly, so that a failure
 * names the record, the second runs whole cascades, where early rejection counts. Both repeat the
 * run with corners that MakeStageCorners has made for the same context and row.
 */
#include <climits>
#include <vector>

#include "detector/cascade/cascade.h"
#include "detector/cascade/integral_image.h"
#include "support/random.h"
#include "tests/testing.h"

namespace mirel::detector {
namespace {

// A frame of random luma large enough for a 22-pixel window at scale 2.5, and the context of
// its window at (1, 1).
struct RandomFrame {
  static constexpr uint32_t kSide = 60;

  explicit RandomFrame(uint64_t seed) {
    support::Random random(seed, 0);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random.Below(256));
    BuildIntegralImage(kSide, pixels.data(), kSide, sums.data(), nullptr,
                       {0, 0, int32_t{kSide}, int32_t{kSide}}, false);
  }

  // The context points into sums, so the frame must outlive it. At scale 2560 the cell is 2560 >>
  // 10 = 2, which gives the offsets 2 and 2 * 60 = 120; a 22-pixel window then spans 55 pixels and
  // ends at 57, inside the 60. At 931 the cell is 0 and the window starts in the corner.
  WindowContext Context(int32_t scale, int32_t baseWindow) const {
    const int32_t cell = scale >> 10;
    return {sums.data(),
            int32_t{kSide},
            scale,
            0,
            cell,
            cell * int32_t{kSide},
            baseWindow,
            40,
            static_cast<int32_t>(ScaleNormaliser(static_cast<uint32_t>(scale))),
            0,
            nullptr};
  }

  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSide * kSide);
  std::vector<uint32_t> sums = std::vector<uint32_t>(kSide * kSide);
};

struct NamedStages {
  const CascadeStages* stages;
  int32_t baseWindow;
};

// Two entries for a pair, scan and refine, and one for the eyes. The stages are pointed to, not
// copied, and the base window must be the one that goes with them.
std::vector<NamedStages> BuiltInStages() {
  std::vector<NamedStages> all;
  for (int p = 0; p < kCascadePairs; ++p) {
    const int32_t base = p == kSmallFrontalPair ? 14 : 22;
    all.push_back({&kFaceCascades[p].scan.stages, base});
    all.push_back({&kFaceCascades[p].refine.stages, base});
  }
  all.push_back({&kEyeCascade, kEyeBaseWindow});
  return all;
}

// The running sum as the records' own evaluators give it, one call a record.
int32_t ReferenceRun(const CascadeStages& stages, const WindowContext& context, int row) {
  int32_t sum = 0;
  // One body serves both record types. The sum is captured by reference, so the census records
  // carry on from the total of the rectangles, and a rejection there skips them.
  const auto run = [&](const auto* records, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r) {
      sum += kFeatureEvaluators[row][records[r].kind](context, &records[r]);
      // A sum equal to the threshold passes. With scores 5 and 6 against thresholds 5 and 12, the
      // first record passes at 5 and the second rejects at 11, which makes the run -1.
      if (records[r].threshold > sum) return false;
    }
    return true;
  };
  if (!run(stages.rects, stages.rectCount) || !run(stages.census, stages.censusCount)) return -1;
  return sum;
}

// In units of 1024: one scale below 1 (0.91), exactly 1 and 2, and fractions between and above
// them, where rounding of the corners matters.
constexpr int32_t kScales[] = {931, 1024, 1126, 1600, 2048, 2560};

// Each record alone, its threshold lowered so that it always passes: the stage loop's score of
// it must be its evaluator's.
TEST(RunStages, ScoresEveryBuiltInRecordAsItsEvaluatorDoes) {
  const RandomFrame frame(11);
  for (const NamedStages& named : BuiltInStages()) {
    const CascadeStages& stages = *named.stages;
    for (const int32_t scale : kScales) {
      const WindowContext context = frame.Context(scale, named.baseWindow);
      for (int row = 0; row < kSymmetryRows; ++row) {
        for (uint32_t r = 0; r < stages.rectCount; ++r) {
          // A copy, so that the built-in table keeps its threshold. No sum is below INT32_MIN, so
          // even a negative score comes back as it is and not as a rejection.
          RectWeakClassifier record = stages.rects[r];
          record.threshold = INT32_MIN;
          const int expected = kFeatureEvaluators[row][record.kind](context, &record);
          const CascadeStages alone{&record, 1, nullptr, 0};
          ASSERT_EQ(RunStages(alone, context, row), expected)
              << "rectangle " << r << ", row " << row << ", scale " << scale;
          RectCorners corners{};
          // The cascade of one rectangle has no census records, so there is no origin to fill in
          // and null is passed for it; the census half below does the reverse.
          MakeStageCorners(alone, context, row, &corners, nullptr);
          ASSERT_EQ(RunStages(alone, {&corners, nullptr}, context, row), expected)
              << "tabled rectangle " << r << ", row " << row << ", scale " << scale;
        }
        for (uint32_t r = 0; r < stages.censusCount; ++r) {
          CensusWeakClassifier record = stages.census[r];
          record.threshold = INT32_MIN;
          const int expected = kFeatureEvaluators[row][record.kind](context, &record);
          const CascadeStages alone{nullptr, 0, &record, 1};
          ASSERT_EQ(RunStages(alone, context, row), expected)
              << "census " << r << ", row " << row << ", scale " << scale;
          int32_t origin = 0;
          MakeStageCorners(alone, context, row, nullptr, &origin);
          ASSERT_EQ(RunStages(alone, {nullptr, &origin}, context, row), expected)
              << "tabled census " << r << ", row " << row << ", scale " << scale;
        }
      }
    }
  }
}

// Whole runs with the trained thresholds, over windows that stop early and late; the corners made
// for the scale give the same sums, forgiving or not.
TEST(RunStages, StopsWhereTheRecordByRecordRunStops) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const RandomFrame frame(seed);
    for (const NamedStages& named : BuiltInStages()) {
      const CascadeStages& stages = *named.stages;
      std::vector<RectCorners> rects(stages.rectCount);
      std::vector<int32_t> census(stages.censusCount);
      for (const int32_t scale : kScales) {
        const WindowContext context = frame.Context(scale, named.baseWindow);
        for (int row = 0; row < kSymmetryRows; ++row) {
          const int32_t expected = ReferenceRun(stages, context, row);
          ASSERT_EQ(RunStages(stages, context, row), expected)
              << "seed " << seed << ", row " << row << ", scale " << scale;
          // The buffers are sized once for a cascade and filled again here, since corners belong
          // to one scale and one row. Reusing those of the last pass would score other pixels.
          MakeStageCorners(stages, context, row, rects.data(), census.data());
          const StageCorners corners{rects.data(), census.data()};
          ASSERT_EQ(RunStages(stages, corners, context, row), expected)
              << "tabled, seed " << seed << ", row " << row << ", scale " << scale;
          // The two forgiving overloads are compared only with each other; ReferenceRun does not
          // model forgiveness.
          ASSERT_EQ(RunStagesForgiving(stages, corners, context, row, 4, 6),
                    RunStagesForgiving(stages, context, row, 4, 6))
              << "forgiving, seed " << seed << ", row " << row << ", scale " << scale;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mirel::detector
