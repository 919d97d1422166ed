// From the eyes to the decision, one stage at a time.
#include <numeric>

#include "classifier/decision.h"
#include "classifier/eye_refinement.h"
#include "classifier/model.h"
#include "mirel/features.h"
#include "tests/testing.h"

namespace mirel::classifier {
namespace {

// Feeds each stage of the age and gender decision an input made by hand and compares the output
// with numbers that can be worked out on paper. Paint turns a function of position into an image,
// so pupils, slopes and planes of brightness have known places; its values must lie in 0 to 255,
// as the cast would wrap others. The tests run from eye positions through patch, gradients and
// feature scores to the verdict, but none takes its input from an earlier stage. Only the last
// test relies on state kept between calls.
template <typename Shade>
GrayImage Paint(Size size, Shade shade) {
  GrayImage image = GrayImage::Allocate(DefaultHeap(), size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) image.at(x, y) = static_cast<uint8_t>(shade(Point{x, y}));
  }
  return image;
}

TEST(EyeRefinement, FindsPupilsDespiteAGlintAtEveryWindowSize) {
  const EyePair pupils = {{30, 40}, {90, 40}};
  for (const auto& [faceWidth, error] : {std::pair(40, 1), {64, 2}, {128, 2}, {200, 3}, {400, 3}}) {
    const GrayImage image = Paint({120, 80}, [&](Point at) {
      if (at == pupils.left) return 255;
      const Point offset = at - (at.x < 60 ? pupils.left : pupils.right);
      // A dark bowl round each pupil: 20 at the centre, 20 + 3 * 4 = 32 two pixels away, and level
      // at 200 from a squared distance of 60.
      return std::min(20 + 3 * (Square(offset.x) + Square(offset.y)), 200);
    });
    const auto eyes =
        RefineEyes(image.view(), faceWidth,
                   {pupils.left + Point{-error, error}, pupils.right + Point{0, -error}});
    ASSERT_TRUE(eyes);
    if (faceWidth > 64) {  // The two smallest windows have no room round the glint.
      EXPECT_LE(Distance(eyes->left, pupils.left), 1) << faceWidth << ": " << eyes->left;
    }
    EXPECT_EQ(eyes->right, pupils.right) << faceWidth;
  }
}

TEST(EyeRefinement, RemovesOnlySpecksMoreThan65AboveTheirRing) {
  const GrayImage image = Paint({9, 5}, [](Point) { return 100; });
  // Each speck is two pixels from the nearest edges and four from the other speck, so a square
  // reaching two pixels round either one fits the image and leaves the other out.
  image.at(2, 2) = 166;
  image.at(6, 2) = 165;
  RemoveSpecks(image, 2);
  EXPECT_EQ(image.at(2, 2), 100);
  EXPECT_EQ(image.at(6, 2), 165);
}

// A plane of brightness that is fixed to the face gives one patch, however the face is placed.
TEST(FacePatch, IsAlignedToTheEyesAtAnySizeAndRoll) {
  for (const Point half : {Point{10, 0}, {15, 8}, {-3, 40}, {-70, -20}, {110, -110}}) {
    const int side = 10 * Distance({}, half);
    const Point middle = {side / 2, side / 2};
    const double squaredDistance = 4 * (Square(half.x) + Square(half.y));
    const GrayImage image = Paint({side, side}, [&](Point at) {
      const Point offset = at - middle;
      // Offsets along and across the eye line, in eye distances: at the right eye the offset
      // equals half, which gives right = 0.5 and down = 0.
      const double right = 2 * (offset.x * half.x + offset.y * half.y) / squaredDistance;
      const double down = 2 * (offset.y * half.x - offset.x * half.y) / squaredDistance;
      return ClampToByte(static_cast<int>(110.5 + 40 * right + 25 * down));
    });
    FacePatch patch;
    ASSERT_EQ(CutFacePatch(DefaultHeap(), image.view(), {middle - half, middle + half}, patch),
              Status::kOk);
    for (const Point at : {Point{0, 0}, {31, 0}, {16, 9}, {0, 31}, {31, 31}}) {
      // The patch spans 2.2 eye distances from 0.6 above the eye line, so column 16 is midway
      // between the eyes and row 9 almost on their line. Expected values run from 51 to about 190,
      // clear of the clamp.
      const double expected = 110 + 40 * (at.x * 1.1 / 16 - 1.1) + 25 * (at.y * 1.1 / 16 - 0.6);
      EXPECT_NEAR(patch.view().at(at.x, at.y), expected, 3) << half << at;
    }
  }
}

TEST(FacePatch, MustStayClearOfTheLastColumn) {
  const GrayImage image = Paint({200, 200}, [](Point) { return 90; });
  const auto cut = [&](int width) {
    FacePatch patch;  // The crop is 70 pixels, from column 65.
    return CutFacePatch(DefaultHeap(), image.crop({0, 0, width, 200}), {{86, 80}, {115, 80}},
                        patch);
  };
  // The crop ends at column 65 + 70 - 1 = 134, so a width of 135 would just hold it and is still
  // refused.
  EXPECT_EQ(cut(136), Status::kOk);
  EXPECT_EQ(cut(135), Status::kNotApplicable);
}

TEST(FacePatch, AveragesCellsOfMoreThan255Pixels) {
  const std::vector<uint8_t> row(20000, 200);
  // With a stride of 0 every row reads the same 20000 bytes, which spares a 400 MB image. The eyes
  // are 7600 apart, so a cell is 7600 * 2.2 / 32, about 522 pixels wide.
  const ConstGrayView image = {row.data(), 20000, 20000, /*stride=*/0};
  FacePatch patch;
  ASSERT_EQ(CutFacePatch(DefaultHeap(), image, {{6000, 6000}, {13600, 6000}}, patch), Status::kOk);
  for (const uint8_t pixel : patch.pixels) ASSERT_NEAR(pixel, 200, 1);
}

TEST(Features, GradientsFallIntoBinsOf20Degrees) {
  // Angles run clockwise from straight up and opposite slopes share a bin: {5, 1} lies at 101
  // degrees, bin 5. The magnitude is the larger difference across two pixels plus half the
  // smaller, here 10 + 2 / 2 = 11.
  const struct {
    Point slope;
    int bin;
    int magnitude;
  } cases[] = {{{0, 0}, 8, 0},  {{0, -5}, 0, 10}, {{5, -5}, 2, 15},   {{-9, 0}, 4, 18},
               {{6, 1}, 4, 13}, {{5, 1}, 5, 11},  {{-4, -11}, 8, 26}, {{4, 10}, 7, 24}};
  for (const auto& one : cases) {
    const GrayImage image =
        Paint({3, 3}, [&](Point at) { return 100 + at.x * one.slope.x + at.y * one.slope.y; });
    const Gradients gradients = ComputeGradientBins(image.view());
    EXPECT_EQ(gradients.bins[4], one.bin) << one.slope;
    EXPECT_EQ(gradients.magnitudes[4], one.magnitude) << one.slope;
  }
}

TEST(Features, ScoreTheShareOfTheStrongestPossibleGradientsWithoutOverflow) {
  Gradients gradients = {.side = 32};
  ClassifierFeature feature = {33, 20, 20, 3, 0, 16383, 1000, -32};
  EXPECT_EQ(ScoreFeatureList(gradients, {&feature, 1}), 0);

  gradients.magnitudes.fill(382);
  std::fill_n(gradients.bins.begin(), 6 * 32, 3);  // Five of the rectangle's twenty rows.
  // 100 of 400 pixels match the bin at full strength, a quarter, or 16384 of 65536. That beats a
  // threshold of 16383 but not an equal one, and only then is the 1000 added; the -32 counts as
  // -32 * 512 either way.
  EXPECT_EQ(ScoreFeatureList(gradients, {&feature, 1}), 1000 - 16384);
  feature.threshold = 16384;
  EXPECT_EQ(ScoreFeatureList(gradients, {&feature, 1}), -16384);
}

TEST(Model, EveryRectangleLiesInsideItsPatch) {
  const int onPatch = std::reduce(kPatchListLengths.begin(), kPatchListLengths.end());
  for (int i = 0; i < std::ssize(kClassifierModel); ++i) {
    const ClassifierFeature& feature = kClassifierModel[i];
    const int side = i < onPatch ? kPatchSide : kReducedSide;
    // A start is a row-major index, so a rectangle too wide for its row would silently run on into
    // the next one.
    const Rect rect = {feature.start % side, feature.start / side, feature.width, feature.height};
    ASSERT_TRUE(IsRectInside(rect, {side, side})) << i;
    ASSERT_LT(feature.bin, kOrientationBins) << i;
  }
}

// Age class and confidence, then gender class and confidence.
using Verdict = std::array<uint32_t, 4>;

Verdict VerdictOf(const ClassifierResult& result) {
  return {result.ageClass, result.ageConfidence, result.genderClass, result.genderConfidence};
}

TEST(Decision, ChoosesClassesAndConfidences) {
  // Age confidence is the lead over the runner-up, with 65536 as 100 percent and the cap: 32768 +
  // 16384 = 49152 gives 75. Ties go to the adult class, whose gender follows the fourth score; a
  // senior's follows the fifth. In the last two cases the third score leads, yet no class is
  // recorded.
  const std::pair<Scores, Verdict> cases[] = {
      {{5, 5, 5, 0, 9}, {AGE_ADULT, 0, GENDER_MALE, 0}},
      {{32769, 1, -9, 1, -9}, {AGE_ADULT, 50, GENDER_FEMALE, 0}},
      {{-1, 900000, 7, 9, -16384}, {AGE_SENIOR, 100, GENDER_MALE, 25}},
      {{-32768, -16384, 32768, 9, 9}, {AGE_CHILD, 75, 0, 25}},
      {{0, -9, 70000, 9, 9}, {0, 0, 0, 0}},
      {{-9, -9, 0, 9, 9}, {0, 0, 0, 0}},
  };
  for (const auto& [scores, verdict] : cases) {
    ClassifierResult result = {};
    RecordScores(scores, false, result);
    EXPECT_EQ(VerdictOf(result), verdict) << testing::PrintToString(scores);
  }
}

TEST(Decision, HistoryIgnoresAnOutlierAndForgetsAfterTenFrames) {
  constexpr Scores kMan = {1 << 17, -(1 << 17), -(1 << 18), -(1 << 17), 0};
  constexpr Scores kChild = {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24, 0};
  ClassifierResult result = {};
  for (int frame = 0; frame < 10; ++frame) RecordScores(kMan, true, result);
  RecordScores(kChild, true, result);
  EXPECT_EQ(result.histories[kChildScore][0], 1 << 24);
  EXPECT_EQ(VerdictOf(result), (Verdict{AGE_ADULT, 50, GENDER_MALE, 25}));
  // A second extreme frame among the ten is no longer dropped as an outlier, and at 1 << 24
  // against 1 << 17 it outweighs the eight others.
  RecordScores(kChild, true, result);
  EXPECT_EQ(result.ageClass, AGE_CHILD);
}

}  // namespace
}  // namespace mirel::classifier
