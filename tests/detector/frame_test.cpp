// Frame preparation, frame statistics and the colour class map.
#include <algorithm>
#include <vector>

#include "detector/colour_map.h"
#include "detector/frame.h"
#include "detector/scale_plan.h"
#include "detector/statistics.h"
#include "tests/detector/detector_fixture.h"

namespace mirel::detector {
namespace {

// Grey frames to prepare.
class Frames : public WithDetector {
 protected:
  // A YUYV frame of one luma and one chroma pair.
  Status Prepare(int width, int height, uint8_t luma = 100, uint8_t u = 128, uint8_t v = 128) {
    // Two bytes a pixel, held in the fixture because the image record only points at them. Each
    // step of four bytes fills two pixels as Y U Y V, so width times height has to be even, as it
    // is for every size used here.
    pixels_.assign(size_t(width) * height * 2, 0);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = pixels_[i + 2] = luma;
      pixels_[i + 1] = u;
      pixels_[i + 3] = v;
    }
    const DetectorImage image = {.size = sizeof(DetectorImage),
                                 .width = width,
                                 .height = height,
                                 .stride = 2 * width,
                                 .format = DETECTOR_FORMAT_YUYV,
                                 .data = pixels_.data()};
    return PrepareFrame(detector(), image, nullptr, nullptr);
  }

  // Each level's scale and confirming scale in turn.
  std::vector<uint32_t> Plan() {
    std::vector<uint32_t> scales;
    for (const ScaleLevel& level : detector().scalePlan.Levels()) {
      scales.insert(scales.end(), {level.scale, level.confirmScale});
    }
    return scales;
  }

  // The levels of each window, in the order of the plan.
  std::vector<uint32_t> Windows() {
    std::vector<uint32_t> windows;
    for (const ScaleLevel& level : detector().scalePlan.Levels()) windows.push_back(level.window);
    return windows;
  }
};

// The expected list holds two numbers a level, the scale and then its confirming scale. For 320 by
// 240 the 13 large-window levels take the first 26 numbers and two small-window levels the last
// four. Smaller frames keep the tail of the same ladder: 100 by 80 starts at 3165 and 30 by 30 at
// 1210.
TEST_F(Frames, PlansTheWindowScalesOfTheFrame) {
  const struct {
    int width, height;
    uint32_t largeWindowLevels;
    std::vector<uint32_t> plan;
    // These are the smallest shifts that keep width * height * 255 * 255 within 32 bits. 256 by
    // 258 gives 4294771200, which just fits; 320 by 240 gives 4993920000 and needs one halving;
    // 640 by 480 gives 19975680000 and needs three.
    uint32_t shift;
  } cases[] = {
      {320,
       240,
       13,
       {9821, 8937, 8146, 7401, 6749, 6144, 5586, 5074, 4608, 4189, 3817, 3491, 3165, 2886, 2607,
        2374, 2141, 1955, 1769, 1629, 1489, 1350, 1210, 1117, 1024, 931,  1317, 1170, 1024, 951},
       1},
      {100,
       80,
       7,
       {3165, 2886, 2607, 2374, 2141, 1955, 1769, 1629, 1489, 1350, 1210, 1117, 1024, 931, 1317,
        1170, 1024, 951},
       0},
      {30, 30, 2, {1210, 1117, 1024, 931, 1317, 1170, 1024, 951}, 0},
      {16, 40, 0, {1024, 925}, 0},  // The cap is 14: two 14-pixel entries.
      {14, 40, 0, {}, 0},
      {640, 480, 13, {}, 3},
      {256, 258, 13, {}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Prepare(c.width, c.height), Status::kOk) << c.width << 'x' << c.height;
    EXPECT_EQ(detector().frame.squaredSumShift, c.shift) << c.width << 'x' << c.height;
    // These two sizes are listed for their shift alone, so their plan and level columns are not
    // compared. A new case with either width would skip the plan checks too.
    if (c.width == 640 || c.width == 256) continue;
    const ScalePlan& plan = detector().scalePlan;
    EXPECT_EQ(plan.largeWindowLevels, c.largeWindowLevels) << c.width << 'x' << c.height;
    EXPECT_EQ(Plan(), c.plan) << c.width << 'x' << c.height;
    // Large-window levels come first and small-window ones follow without mixing, so
    // largeWindowLevels is also the index of the first small-window level. The fill needs it to be
    // no larger than count.
    std::vector<uint32_t> windows(plan.count, kSmallWindow);
    std::fill_n(windows.begin(), plan.largeWindowLevels, kLargeWindow);
    EXPECT_EQ(Windows(), windows) << c.width << 'x' << c.height;
  }
}

TEST_F(Frames, LeavesOutTheSmallWindowForLargeFacesAndEmptiesTheImpossiblePlan) {
  const ScalePlan large = BuildScalePlan(30, 221);
  EXPECT_EQ(large.count, large.largeWindowLevels);  // 30 * 0.9 = 27 > 18.
  // A lower bound of 200 lies above the upper bound of 110, so no window size can satisfy both.
  EXPECT_EQ(BuildScalePlan(200, 110).count, 0u);
}

// The steps depend on the frame's width as well as on the speed, so each case sets the speed first
// and then prepares a frame. Speed 0 gives a base step of 5 at width 320 but 3 at width 60, where
// the colour minimum rises from 1 to 2. From 85 to 95 the steps stay at 1 and only the accuracy
// flag changes.
TEST_F(Frames, DerivesTheScanStepsFromTheSpeed) {
  const struct {
    int32_t speed;
    int width;
    uint32_t base, colour, minimum, redetect;
    bool highest;
  } cases[] = {
      {0, 320, 5, 1, 5, 2, false},  {-50, 320, 5, 1, 5, 2, false}, {20, 60, 3, 2, 3, 2, false},
      {60, 320, 3, 1, 3, 2, false}, {85, 320, 1, 1, 1, 1, false},  {95, 320, 1, 1, 1, 1, true},
      {0, 60, 3, 2, 3, 2, false},
  };
  for (const auto& c : cases) {
    const FaceDetectorParams params = {
        .size = sizeof(FaceDetectorParams), .flags = 0x822, .speed = c.speed};
    ASSERT_EQ(handle_->ops->setParameters(handle_, &params), STATUS_OK);
    // Every case starts from the same flags, so a highest-accuracy bit left by the case before
    // cannot reach the check below. The last case, speed 0, directly follows the one that sets it.
    detector().flags = 0x822;
    ASSERT_EQ(Prepare(c.width, 60), Status::kOk);
    const FaceDetectorObject& d = detector();
    EXPECT_EQ(d.steps.base, c.base) << c.speed << ", " << c.width;
    EXPECT_EQ(d.steps.colourMinimum, c.colour) << c.speed << ", " << c.width;
    EXPECT_EQ(d.steps.minimum, c.minimum) << c.speed << ", " << c.width;
    EXPECT_EQ(d.steps.redetect, c.redetect) << c.speed << ", " << c.width;
    EXPECT_EQ((d.flags & DETECTOR_FLAG_HIGHEST_ACCURACY) != 0, c.highest) << c.speed;
  }
}

TEST_F(Frames, RefusesAWrongExtensionAndAFrameWithoutPixels) {
  uint8_t pixels[4 * 4] = {};
  const uint32_t extension[] = {55};
  DetectorImage image = {.size = sizeof(DetectorImage),
                         .width = 4,
                         .height = 4,
                         .stride = 4,
                         .format = DETECTOR_FORMAT_GRAY8,
                         .data = pixels,
                         .extension = extension};
  EXPECT_EQ(PrepareFrame(detector(), image, nullptr, nullptr), Status::kBadArgument);
  // The extension has to be cleared first, or its refusal would hide the one for the width.
  image.extension = nullptr;
  image.width = 1;  // Nothing is left once the width is made even.
  EXPECT_EQ(PrepareFrame(detector(), image, nullptr, nullptr), Status::kOutOfMemory);
}

// In a uniform frame the low, middle and high luma coincide, and each comes out one below the
// stored value: 100 gives 99 and chroma 128 gives 127. The two darker frames also get a tone curve
// and a sensitivity of 70.
TEST_F(Frames, MeasuresTheLumaAndChromaOfTheFrame) {
  const struct {
    uint8_t luma, u, v;
    uint32_t level, curve, flatness, colourFlag, gateLevel;
    int32_t sensitivity;
  } cases[] = {
      {100, 128, 128, 99, 0, 14, 0, 0, 0},
      {10, 128, 128, 9, 1, 19, 0, 0, 70},
      {30, 128, 128, 29, 2, 19, 0, 0, 70},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Prepare(64, 48, c.luma, c.u, c.v), Status::kOk);
    ASSERT_EQ(AnalyseFrameStatistics(detector()), Status::kOk);
    const FrameStatistics& stats = *detector().frame.statistics;
    EXPECT_EQ(stats.lumaLow, c.level);
    EXPECT_EQ(stats.brightness, c.level);
    EXPECT_EQ(stats.lumaHigh, c.level);
    EXPECT_EQ(stats.uLow, 127u);
    EXPECT_EQ(stats.vHigh, 127u);
    EXPECT_EQ(stats.colourfulness, 0u);
    EXPECT_EQ(stats.toneCurve, c.curve);
    EXPECT_EQ(stats.flatnessShift, c.flatness);
    EXPECT_EQ(stats.colourFlag, c.colourFlag);
    EXPECT_EQ(stats.gateLevel, c.gateLevel);
    EXPECT_EQ(stats.firstGateThreshold, 32768u);
    EXPECT_EQ(stats.secondGateThreshold, 65536u);
    EXPECT_EQ(detector().frame.colourParameter, 0u);
    EXPECT_EQ(detector().window.sensitivity, c.sensitivity);
  }
}

TEST_F(Frames, KeepsTheColourGateOfAColourfulBrightFrame) {
  // Halves of two colours: chroma ranges of 40 and more, luma 160.
  ASSERT_EQ(Prepare(64, 48, 160, 90, 180), Status::kOk);
  // The loop starts at byte 3072, which is row 24 of 48 at 128 bytes a row, so the lower half
  // changes colour. U then spans 90 to 160 and V 110 to 180, while the luma stays at 160.
  for (size_t i = pixels_.size() / 2; i < pixels_.size(); i += 4) {
    pixels_[i + 1] = 160;
    pixels_[i + 3] = 110;
  }
  const DetectorImage image = {.size = sizeof(DetectorImage),
                               .width = 64,
                               .height = 48,
                               .stride = 128,
                               .format = DETECTOR_FORMAT_YUYV,
                               .data = pixels_.data()};
  // The pixels changed after Prepare had run, so the frame is prepared again before it is
  // measured.
  ASSERT_EQ(PrepareFrame(detector(), image, nullptr, nullptr), Status::kOk);
  ASSERT_EQ(AnalyseFrameStatistics(detector()), Status::kOk);
  const FrameStatistics& stats = *detector().frame.statistics;
  EXPECT_EQ(stats.gateLevel, 1);
  EXPECT_EQ(stats.gateThreshold, 45875u);
  EXPECT_EQ(stats.colourFlag, 1u);
  EXPECT_EQ(detector().frame.colourParameter, 25u);
}

TEST(ToneCurves, PassThroughTheirListedValues) {
  const struct {
    int curve;
    std::vector<std::pair<int, int>> points;
  } cases[] = {
      {1,
       {{1, 31},
        {2, 50},
        {4, 73},
        {8, 100},
        {16, 130},
        {32, 160},
        {45, 176},
        {64, 191},
        {128, 223},
        {192, 241},
        {234, 251},
        {255, 254}}},
      {2, {{1, 27}, {16, 84}, {64, 146}, {128, 193}, {255, 255}}},
      {3, {{1, 15}, {16, 63}, {64, 127}, {128, 180}, {255, 255}}},
      {4, {{1, 15}, {2, 20}, {16, 48}, {128, 111}, {224, 173}, {254, 234}, {255, 255}}},
  };
  for (const auto& c : cases) {
    const uint8_t* curve = ToneCurveFor(c.curve);
    EXPECT_EQ(curve[0], 0);
    for (const auto& [x, y] : c.points)
      EXPECT_EQ(curve[x], y) << "curve " << c.curve << " at " << x;
    // Between the listed points a curve may stay level but must not fall, or a brighter pixel
    // could come out darker than a dimmer one.
    for (int x = 1; x < 256; ++x) ASSERT_GE(curve[x], curve[x - 1]) << c.curve;
  }
  EXPECT_EQ(ToneCurveFor(0), nullptr);
  // Curve 0 has no table, so callers must expect null. A number past the last curve gets the table
  // of curve 4.
  EXPECT_EQ(ToneCurveFor(7), ToneCurveFor(4));
}

// Raising k from 0 to 25 moves the chroma pair 110, 140 from class 2 to class 1, but leaves 100,
// 160 in class 2. Neutral chroma is class 0 up to luma 240 and class 2 from 241.
TEST(ColourClassMap, ClassifiesCellsByTheirChroma) {
  const struct {
    int u, v, luma, k, cls;
  } cases[] = {
      {128, 128, 100, 0, 0},  {128, 128, 241, 0, 2}, {128, 128, 240, 0, 0},
      {110, 140, 100, 25, 1}, {110, 140, 100, 0, 2}, {140, 140, 100, 0, 1},
      {140, 140, 100, 25, 1}, {100, 160, 100, 0, 2}, {100, 160, 100, 25, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourClass(c.u, c.v, c.luma, c.k), c.cls) << c.u << ", " << c.v << ", " << c.k;
  }
}

TEST_F(Frames, SumsTheClassesAndSetsTheColourRatios) {
  // Every cell class 1 (U = V = 140).
  ASSERT_EQ(Prepare(64, 48, 160, 140, 140), Status::kOk);
  FaceDetectorObject& d = detector();
  FrameStatistics& stats = *d.frame.statistics;
  d.frame.scan.mapRegion = {0, 0, 64, 48};
  BuildColourClassMap(d.frame);
  // AnalyseFrameStatistics is not called here, so the test sets the colour flag by hand before the
  // maps are built.
  stats.colourFlag = 1;
  for (const auto& [gate, first] : {std::pair{1, 1024u}, {2, 512u}}) {
    SetGateLevel(stats, uint8_t(gate));
    ASSERT_TRUE(BuildFeatureMaps(d.frame, d.window, {0, 0, 64, 48}, true));
    // One cell covers two by two pixels, giving 32 by 24 cells. The last entry includes its own
    // cell, so with every class equal to 1 it holds the count, 768. The same value on the second
    // pass shows that nothing accumulates.
    EXPECT_EQ(d.frame.scan.colourIntegral->data[23 * 32 + 31], 32u * 24);
    // The gate level changes only this factor, halving it from 1024 to 512; the densities stay the
    // same on both passes.
    EXPECT_EQ(stats.colourStepFactor, first);
    EXPECT_EQ(stats.halfClassDensity, 512u);
    EXPECT_EQ(stats.classDensity, 1024u);
  }
  // The rectangle starts at cell 1, 2 and spans 4 by 3 cells of class 1, hence 12.
  EXPECT_EQ(ColourClassSum(*d.frame.scan.colourIntegral, 1, 2, 4, 3), 12u);
  // A region has to lie inside the frame: one column too far on the left, or a width of 65 in a
  // frame of 64, is refused.
  EXPECT_FALSE(BuildFeatureMaps(d.frame, d.window, {-1, 0, 64, 48}, true));
  EXPECT_FALSE(BuildFeatureMaps(d.frame, d.window, {0, 0, 65, 48}, true));
}

}  // namespace
}  // namespace mirel::detector
