#include "detector/cascade/classify_window.h"

#include <vector>

#include "tests/testing.h"

namespace mirel::detector {
namespace {

// A 23 x 23 frame whose 22-pixel window at (1, 1) is the only one that fits the scan region.
struct Frame : testing::Test {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(23 * 23, 0);
  std::vector<uint32_t> sums = std::vector<uint32_t>(23 * 23);
  std::vector<uint32_t> squares = std::vector<uint32_t>(23 * 23);
  IntegralImage sum{23, 23, sums.data(), nullptr};
  IntegralImage square{23, 23, squares.data(), nullptr};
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
