// The mouth and cheek effects on photographs, through ZelProcess.
#include <algorithm>
#include <span>
#include <vector>

#include "tests/effects/photographed_face.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::LabelledFace;
using support::LabelledPicture;
using support::Portrait;
using support::Vec2;
using test::kRedness;
using test::MeanDetail;
using test::MeanLuma;
using test::MeanRedness;

// These run round the lips in order, and IsInside joins each place to the next, so the order
// matters as much as the set.
constexpr int kOuterLips[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};
// From one corner along the upper inner lip to the other corner, then back along the lower one.
// Both inner rows are numbered from the same side, so the lower one is listed backwards; 65, 66,
// 67 would make the outline cross itself.
constexpr int kOpening[] = {32, 62, 63, 64, 38, 67, 66, 65};

// The end pointer is one past point 43, so the box covers the same points as kOuterLips.
Rect MouthBox(const LabelledFace& face) {
  return test::BoxRound(face, std::span(&face.points[32], &face.points[44]), 0.15);
}

std::vector<Vec2> Cheeks(const LabelledFace& face) {
  const Vec2 across = face.rightEye - face.leftEye;
  // A quarter turn of the line between the eyes, so it follows a turned face and is one eye
  // distance long. With eyes at (100, 100) and (160, 100) it is (0, 60), and the cheeks come out
  // at (85, 136) and (175, 136).
  const Vec2 down = {-across.y, across.x};
  return {face.leftEye + down * 0.6 - across * 0.25, face.rightEye + down * 0.6 + across * 0.25};
}

// The labelled pixels round a mouth.
struct Zones {
  explicit Zones(const LabelledFace& face) {
    const Rect box = MouthBox(face);
    const std::vector<Vec2> openingOutline = test::PlacesOf(face, kOpening);
    const std::vector<Vec2> lipsOutline = test::PlacesOf(face, kOuterLips);
    for (int y = box.y; y < Bottom(box); ++y) {
      for (int x = box.x; x < Right(box); ++x) {
        // Each pixel of the box joins exactly one zone. The opening is tested first because the
        // outer outline encloses it too; the other way round its pixels would count as lips.
        const Point at = {x, y};
        (test::IsInside(openingOutline, at) ? opening
         : test::IsInside(lipsOutline, at)  ? lips
                                            : skin)
            .push_back(at);
      }
    }
    for (const Vec2 cheek : Cheeks(face)) cheeks.push_back(support::Round(cheek));
  }

  std::vector<Point> skin;
  std::vector<Point> lips;
  std::vector<Point> opening;
  // Just one pixel for each cheek, unlike the filled areas above.
  std::vector<Point> cheeks;
};

Frame Processed(const Portrait& portrait, FeatureMask feature, int level) {
  EngineConfiguration configuration = support::ConfigurationWith(feature, level);
  configuration.lipsharpeningType = 3;  // The finest type does nothing to a small mouth.
  return portrait.Processed(configuration);
}

void ExpectEachFeatureWorksInItsPlace(const LabelledPicture& source, ImageFormat format) {
  const LabelledFace& face = source.faces[0];
  const Zones zones(face);
  const struct {
    FeatureMask feature;
    // The quantity that the feature should raise in its zone.
    double (*measure)(const Frame&, std::span<const Point>);
    // Refers into the Zones object, which must outlive the table.
    const std::vector<Point>& zone;
    Rect limits;
  } features[] = {
      {FEATURE_LIPSTICK, MeanRedness, zones.lips, MouthBox(face)},
      {FEATURE_LIPLINER, MeanRedness, zones.lips, MouthBox(face)},
      {FEATURE_LIP_SHARPENING, MeanDetail, zones.lips, MouthBox(face)},
      {FEATURE_TEETH_WHITENING, MeanLuma, zones.opening, MouthBox(face)},
      {FEATURE_BLUSH, MeanRedness, zones.cheeks, test::BoxRound(face, Cheeks(face), 0.6)},
  };
  const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), 6);
  const Frame& before = portrait.original();
  for (const auto& [feature, measure, zone, limits] : features) {
    SCOPED_TRACE(testing::Message() << "feature 0x" << std::hex << feature);
    const Frame weak = Processed(portrait, feature, 100);
    const Frame strong = Processed(portrait, feature, 255);
    EXPECT_GT(measure(weak, zone), measure(before, zone));
    // Together with the check above, this demands a visible effect at level 100 and a stronger one
    // at 255.
    EXPECT_GT(measure(strong, zone), measure(weak, zone));

    const Rect changed = support::ChangedRegion(before, strong);
    // The intersection equals the changed region only if that region lies wholly within the
    // limits.
    EXPECT_EQ(Intersect(changed, limits), changed);
    EXPECT_TRUE(strong.IsPaddingIntact());
    // It works on luma alone.
    if (feature == FEATURE_LIP_SHARPENING) {
      EXPECT_TRUE(test::ChromaAlike(before, strong));
    }
  }
}

TEST(MouthOnPhotographs, EachFeatureWorksInItsPlaceAtEveryTurnAndInEveryFormat) {
  REQUIRE_PHOTOGRAPHS();
  test::ForEachTurnAndFormat({"030-smiling", "025-smiling"}, ExpectEachFeatureWorksInItsPlace);
}

struct Coverage {
  double overlapWithLips;  // Intersection over union.
  double shareOfTeeth;     // Of the bright, nearly grey pixels of the labelled opening.
};

// Judge this on the unprocessed frame, since the effects shift the very values it reads. Both
// chroma components must lie from 113 to 143, and luma must be at least 111.
bool IsTooth(const Frame& frame, Point at) {
  constexpr int kGreyChroma = 16;
  constexpr int kToothLuma = 110;
  return frame.luma(at.x, at.y) > kToothLuma &&
         std::abs(frame.sample(1, at.x, at.y) - 128) < kGreyChroma &&
         std::abs(frame.sample(2, at.x, at.y) - 128) < kGreyChroma;
}

// A pixel is painted when it has taken half as much red as the median pixel of the lips.
Coverage CoverageOfLipstick(const Portrait& portrait, const Zones& zones) {
  const Frame after = Processed(portrait, FEATURE_LIPSTICK, 255);
  const auto redness = [&](Point at) {
    return after.sample(kRedness, at.x, at.y) - portrait.original().sample(kRedness, at.x, at.y);
  };
  // A copy, because sorting reorders it and the zones are shared with the caller.
  std::vector<Point> lips = zones.lips;
  std::ranges::sort(lips, {}, redness);
  // The median is taken once, from the sorted lips, so there must be at least one lip pixel.
  // Doubling the redness avoids rounding a halved median: with a median of 21, a rise of 10 is
  // unpainted and 11 is painted.
  const auto painted = [&, median = redness(lips[lips.size() / 2])](const auto& zone) {
    return 1.0 * std::ranges::count_if(zone, [&](Point at) { return 2 * redness(at) > median; });
  };
  std::vector<Point> teeth;
  std::ranges::copy_if(zones.opening, std::back_inserter(teeth),
                       [&](Point at) { return IsTooth(portrait.original(), at); });
  // The union is all the lips plus the paint that strayed beyond them inside the mouth box. With
  // 100 lip pixels, 90 of them painted, and 15 painted outside, the overlap is 90 / 115, about
  // 0.78. If no teeth are found, the divisor of 1 makes their share 0.
  return {painted(lips) / (lips.size() + painted(zones.skin) + painted(zones.opening)),
          painted(teeth) / std::max<size_t>(teeth.size(), 1)};
}

TEST(MouthOnPhotographs, LipstickKeepsToTheLipsAndWhiteningToTheTeeth) {
  REQUIRE_PHOTOGRAPHS();
  std::vector<LabelledFace> faces = support::FacesIn("studio/", support::Split::kVal);
  if (test::kSlowBuild) faces = {faces[4], faces[7]};
  double overlap = 0;
  for (const LabelledFace& face : faces) {
    SCOPED_TRACE(face.file);
    const Zones zones(face);
    const Portrait portrait(support::LoadLabelled(face));
    const Coverage lipstick = CoverageOfLipstick(portrait, zones);
    // Added before closed mouths are skipped below, so every face counts towards the mean.
    overlap += lipstick.overlapWithLips / faces.size();

    const Frame& before = portrait.original();
    const Frame whitened = Processed(portrait, FEATURE_TEETH_WHITENING, 255);
    // A closed mouth has nothing to whiten, however dull its upper lip.
    if (Length(face.points[66] - face.points[63]) < 0.05 * face.EyeDistance()) {
      // Points 63 and 66 are the middles of the upper and lower inner lip. With eyes 100 pixels
      // apart, a gap under 5 pixels counts as closed.
      EXPECT_TRUE(whitened == before);
      continue;
    }
    const auto brightening = [&](const std::vector<Point>& zone) {
      return MeanLuma(whitened, zone) - MeanLuma(before, zone);
    };
    EXPECT_GT(brightening(zones.opening), 15);
    // The limit scales with the effect: if the opening gains 18, the lips must gain less than 3.
    EXPECT_LT(brightening(zones.lips), brightening(zones.opening) / 6);
    // The teeth, not the whole labelled opening: that takes in the gums and the wet inner edge of
    // the lips, which are rightly coloured up to the teeth.
    EXPECT_LT(lipstick.shareOfTeeth, 0.05);
  }
  // The overlap is judged on the mean, so a poor face can be offset by others, while the whitening
  // checks above hold for each open mouth.
  EXPECT_GE(overlap, 0.75);
}

TEST(MouthOnPhotographs, WhiteningLeavesTheClosedMouthOfTheSamplePortraitAlone) {
  const Portrait portrait({support::LoadSamplePortrait(), {}}, FORMAT_YUYV,
                          Portrait::Faces::kDetected);
  // The faces here come from detection, not labels. Without one, an unchanged picture would say
  // nothing about how a closed mouth is treated.
  ASSERT_EQ(portrait.faces().size(), 1u);
  EXPECT_TRUE(Processed(portrait, FEATURE_TEETH_WHITENING, 255) == portrait.original());
}

}  // namespace
}  // namespace mirel
