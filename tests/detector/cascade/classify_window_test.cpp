#include "detector/cascade/classify_window.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tests/testing.h"

namespace mirel::detector {
namespace {

// A 23 x 23 frame whose 22-pixel window at (1, 1) is the only one that fits the scan region.
struct Frame : testing::Test {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(23 * 23, 0);
  std::vector<uint32_t> sums = std::vector<uint32_t>(23 * 23);
  std::vector<uint32_t> squares = std::vector<uint32_t>(23 * 23);
  IntegralImage sum{23, 23, sums.data()};
  IntegralImage square{23, 23, squares.data()};
  WindowState state;

  void Build() {
    BuildPatchIntegralImages(23, pixels.data(), 23, sums.data(), squares.data(), 0, nullptr,
                             {0, 0, 23, 23});
    state.sum = &sum;
    state.squares = &square;
    state.scanRegion = {0, 0, 23, 23};
    state.firstShift = 8;
    state.secondShift = 10;
  }
};

TEST_F(Frame, RefusesWindowsThatLeaveTheScanRegion) {
  std::fill(pixels.begin(), pixels.end(), 100);
  Build();
  EXPECT_EQ(ClassifyWindow(state, 0, 1, kMeasureContrast), kWindowOutside);
  EXPECT_EQ(ClassifyWindow(state, 1, 0, kMeasureContrast), kWindowOutside);
  EXPECT_EQ(ClassifyWindow(state, 2, 1, kMeasureContrast), kWindowOutside);
  EXPECT_NE(ClassifyWindow(state, 1, 1, kMeasureContrast), kWindowOutside);
}

TEST_F(Frame, MeasuresTheContrastOnceAndKeepsIt) {
  Build();  // Luma 0 everywhere.
  EXPECT_EQ(ClassifyWindow(state, 1, 1, kMeasureContrast), kWindowContrast);
  EXPECT_EQ(ClassifyWindow(state, 1, 1, 0), kWindowContrast);

  std::fill(pixels.begin(), pixels.end(), 128);
  Build();
  // (121 * (7929856 >> 8)) >> 10 = 3660, minus (61952 >> 10)^2 = 3600: v = 60, n = 484 / 7.
  EXPECT_EQ(WindowVarianceNormaliser(state, 1, 1, 22), 69);

  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 2) ? 255 : 0;
  Build();
  EXPECT_EQ(WindowVarianceNormaliser(state, 1, 1, 22), -1);  // n = 484 / 60 = 8, below 14.
}

// A set of corners is made once for its cascade, row, scale and stride, and holds what the
// cascade's records give for them; beyond the slots the caller scales records itself.
TEST(LevelCorners, MakesEachSetOnceAndRefusesSetsBeyondItsSlots) {
  const CascadeStages& stages = kFaceCascades[kFrontalPair].scan.stages;
  const auto context = [](int32_t scale, int32_t stride) {
    WindowContext c{};
    c.scale = scale;
    c.stride = stride;
    c.baseWindow = 22;
    return c;
  };
  LevelCorners level;
  const StageCorners* first = level.Find(stages, 7, context(1126, 640));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(level.Find(stages, 7, context(1126, 640)), first);
  std::vector<RectCorners> rects(stages.rectCount);
  std::vector<int32_t> census(stages.censusCount);
  MakeStageCorners(stages, context(1126, 640), 7, rects.data(), census.data());
  for (uint32_t r = 0; r < stages.rectCount; ++r) {
    EXPECT_EQ(first->rects[r].first, rects[r].first) << r;
    EXPECT_EQ(first->rects[r].rowStep, rects[r].rowStep) << r;
    EXPECT_EQ(first->rects[r].columnStep, rects[r].columnStep) << r;
  }
  for (uint32_t r = 0; r < stages.censusCount; ++r) EXPECT_EQ(first->census[r], census[r]) << r;

  EXPECT_NE(level.Find(stages, 3, context(1126, 640)), first);
  EXPECT_NE(level.Find(stages, 7, context(1126, 641)), first);
  // Three slots are taken; the next 29 scales fill the rest.
  for (int32_t s = 0; s < 29; ++s)
    EXPECT_NE(level.Find(stages, 7, context(1200 + s, 640)), nullptr);
  EXPECT_EQ(level.Find(stages, 7, context(2048, 640)), nullptr);
  EXPECT_EQ(level.Find(stages, 7, context(1126, 640)), first);
}

TEST(WindowTables, ChooseRowsAndCascadesByAngleViewAndSize) {
  EXPECT_EQ(AngleBin(0), 0);
  EXPECT_EQ(AngleBin(30), 2);
  EXPECT_EQ(AngleBin(-30), 22);
  EXPECT_EQ(AngleBin(-150), 14);
  EXPECT_EQ(AngleBin(180), 12);
  EXPECT_EQ(AngleBin(345), 23);
  EXPECT_EQ(EvaluatorRowFor(22, kFrontalView), kFeatureEvaluators[7].data());
  EXPECT_EQ(EvaluatorRowFor(2, kFrontalView), kFeatureEvaluators[3].data());
  EXPECT_EQ(EvaluatorRowFor(14, kFrontalView), kFeatureEvaluators[1].data());
  EXPECT_EQ(EvaluatorRowFor(6, -kProfileView), kFeatureEvaluators[0].data());
  EXPECT_EQ(EvaluatorRowFor(1, kFrontalView), nullptr);
  EXPECT_EQ(EvaluatorRowFor(3, kHalfProfileView), nullptr);

  EXPECT_EQ(CascadeFor(22, kFrontalView, 22, 0), &kFaceCascades[kTilt30Pair].scan);
  EXPECT_EQ(CascadeFor(14, kFrontalView, 22, kUseRefineCascade),
            &kFaceCascades[kTilt30Pair].refine);
  EXPECT_EQ(CascadeFor(21, kFrontalView, 22, 0), &kFaceCascades[kTilt45Pair].scan);
  EXPECT_EQ(CascadeFor(12, kFrontalView, 14, 0), &kFaceCascades[kSmallFrontalPair].scan);
  EXPECT_EQ(CascadeFor(18, -kProfileView, 22, 0), &kFaceCascades[kProfilePair].scan);
  EXPECT_EQ(CascadeFor(0, kHalfProfileView, 14, 0), nullptr);
  EXPECT_EQ(CascadeFor(23, kFrontalView, 22, 0), nullptr);
  // The cascades that the trainer weighs are chosen from in the same way.
  const std::array<CascadePair, kCascadePairs> trial{};
  EXPECT_EQ(CascadeFor(21, kFrontalView, 22, kUseRefineCascade, trial.data()),
            &trial[kTilt45Pair].refine);
  EXPECT_EQ(CascadeFor(12, kFrontalView, 14, 0, trial.data()), &trial[kSmallFrontalPair].scan);
}

TEST_F(Frame, SideViewsOffTheRightAnglesHaveNoCascade) {
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(60 + i % 7 * 9);
  Build();
  state.angle = 30;
  state.view = kHalfProfileView;
  EXPECT_EQ(ClassifyWindow(state, 1, 1, kMeasureContrast), kWindowOutside);
  EXPECT_EQ(state.view, kHalfProfileView);
  EXPECT_EQ(state.angleBin, 2);

  state.angle = 0;
  state.view = -kProfileView;
  ClassifyWindow(state, 1, 1, kUseRefineCascade);
  EXPECT_EQ(state.view, -kProfileView);  // The refine cascade runs no pre-test.
}

TEST(NormaliserShifts, SplitWhatTheSquaredSumShiftLeaves) {
  const NormaliserShifts small = WindowNormaliserShifts(22, 1);
  EXPECT_EQ(small.first, 0u);
  EXPECT_EQ(small.second, 17u);
  const NormaliserShifts large = WindowNormaliserShifts(100, 1);  // 10000 has 14 bits.
  EXPECT_EQ(large.first, 10u);
  EXPECT_EQ(large.second, 7u);
  const NormaliserShifts huge = WindowNormaliserShifts(1000, 3);
  EXPECT_EQ(huge.first + huge.second, 15u);
}

}  // namespace
}  // namespace mirel::detector

namespace mirel::detector {
namespace {

// 160 rectangle records that each add 10 on a flat window, with thresholds exactly met except
// that each record listed raises its own threshold and all later ones by 5.
class ForgivingRun : public testing::Test {
 protected:
  void Raise(std::initializer_list<int> records) {
    int raised = 0;
    for (int k = 0; k < kFaceClassifiers; ++k) {
      raised += std::ranges::count(records, k) > 0;
      records_[k] = {10 * (k + 1) + 5 * raised, 9, 11, 11, 4, 4, 4, {0, 0}, table_.data()};
    }
  }
  int32_t Run(int32_t sensitivity, bool fullBudget) {
    const SoftCascade cascade{{records_.data(), kFaceClassifiers, nullptr, 0}, 1600, 65536};
    WindowContext context{sums_.data(), 23, 1024, 0, 1, 23, 22, 40, 1024, sensitivity, nullptr};
    return RunSoftCascade(cascade, context, kIdentityRow, fullBudget);
  }

  std::vector<int16_t> table_ = std::vector<int16_t>(kRectBins, 10);
  std::vector<uint32_t> sums_ = std::vector<uint32_t>(23 * 23, 0);  // A flat window.
  std::vector<RectWeakClassifier> records_ = std::vector<RectWeakClassifier>(kFaceClassifiers);
};

TEST_F(ForgivingRun, ForgivesLaterRecordsUpToTheBudget) {
  Raise({});
  EXPECT_EQ(Run(0, true), 1600);
  Raise({50});
  EXPECT_EQ(Run(0, true), kWindowRejected);
  EXPECT_EQ(Run(128, true), 1605);  // Record 50 counts as meeting its step of 15.
  Raise({10});
  EXPECT_EQ(Run(128, true), kWindowRejected);  // Among the first 20.

  Raise({20, 30, 40, 50, 60, 70, 80, 90, 100, 110});
  EXPECT_EQ(Run(128, false), 1650);  // A budget of (20 + 1) >> 1 = 10.
  Raise({20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  EXPECT_EQ(Run(128, false), kWindowRejected);
  EXPECT_EQ(Run(128, true), 1655);
}

}  // namespace
}  // namespace mirel::detector

namespace mirel::detector {
namespace {

// A 300-pixel window, as a large frame given straight to the detector has them: its squared
// terms leave 32 bits, and the flat and the textured window must still tell apart.
TEST(WindowVarianceNormaliser, HoldsForWindowsOfLargeFrames) {
  constexpr uint32_t kSide = 302;
  std::vector<uint8_t> pixels(kSide * kSide, 200);
  std::vector<uint32_t> sums(pixels.size()), squares(pixels.size());
  const uint32_t shift = SquaredSumShift(4000 * 3000);
  WindowState state;
  IntegralImage sum{kSide, kSide, sums.data()};
  IntegralImage square{kSide, kSide, squares.data()};
  state.sum = &sum;
  state.squares = &square;
  state.scanRegion = {0, 0, int32_t{kSide}, int32_t{kSide}};
  const NormaliserShifts shifts = WindowNormaliserShifts(300, shift);
  state.firstShift = shifts.first;
  state.secondShift = shifts.second;
  const auto build = [&] {
    BuildPatchIntegralImages(kSide, pixels.data(), kSide, sums.data(), squares.data(), shift,
                             nullptr, {0, 0, int32_t{kSide}, int32_t{kSide}});
  };
  build();
  EXPECT_EQ(WindowVarianceNormaliser(state, 1, 1, 300), -1);
  // A standard deviation of 6.5 is below the floor of 8 (area^2 >> 14), which a wrapped area^2
  // would lower to 5.5.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / kSide + i % kSide) % 2 ? 207 : 194;
  build();
  EXPECT_EQ(WindowVarianceNormaliser(state, 1, 1, 300), -1);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / kSide + i % kSide) % 2 ? 180 : 140;
  build();
  const int32_t n = WindowVarianceNormaliser(state, 1, 1, 300);
  EXPECT_GT(n, 1024 / 20 - 3);  // A standard deviation of 20.
  EXPECT_LT(n, 1024 / 20 + 3);
}

}  // namespace
}  // namespace mirel::detector
