// The eye effects on photographs, through ZelProcess.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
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
using test::MeanLuma;
using test::MeanRedness;

// Clockwise round each eye, and each lid from the image's left to its right.
constexpr int kOpenings[2][6] = {{12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23}};
constexpr int kUpperLids[2][4] = {{15, 16, 17, 12}, {18, 19, 20, 21}};
constexpr int kLowerLids[2][4] = {{15, 14, 13, 12}, {18, 23, 22, 21}};

// A band along a lid, `from` to `to` eye distances away from it; positive is down the face.
std::vector<Vec2> Band(const LabelledFace& face, std::span<const int> lid, double from, double to) {
  // The vector between the eyes, given a quarter turn, points down the face however the head is
  // tilted. It keeps its length, so multiplying it by `from` or `to` gives eye distances: with
  // level eyes 100 apart, -0.15 is 15 pixels above the lid.
  const Vec2 across = face.rightEye - face.leftEye;
  const Vec2 down = {-across.y, across.x};
  std::vector<Vec2> outline;
  for (const int index : lid) outline.push_back(face.points[index] + down * from);
  // Back along the lid in reverse, so that the outline closes as a ring instead of crossing
  // itself.
  for (auto index = lid.rbegin(); index != lid.rend(); ++index) {
    outline.push_back(face.points[*index] + down * to);
  }
  return outline;
}

// A polygon of 24 corners, 15 degrees apart, in the form that PixelsInside takes.
std::vector<Vec2> Disc(Vec2 centre, double radius) {
  std::vector<Vec2> outline;
  for (int i = 0; i < 24; ++i) {
    const double angle = i * std::numbers::pi / 12;
    outline.push_back(centre + Vec2{std::cos(angle), std::sin(angle)} * radius);
  }
  return outline;
}

// Turned round so that it grows as make-up darkens the zone, as Feature::measure must.
double Darkness(const Frame& frame, const std::vector<Point>& zone) {
  return 255 - MeanLuma(frame, zone);
}

// The standard deviation of luma within the zone. An even brightening of the whole zone leaves it
// as it was.
double Contrast(const Frame& frame, const std::vector<Point>& zone) {
  const double mean = MeanLuma(frame, zone);
  return std::sqrt(
      test::MeanOver(zone, [&](Point at) { return std::pow(frame.luma(at.x, at.y) - mean, 2); }));
}

// The labelled pixels round both eyes.
struct Zones {
  // Collects the pixels once, from the labels alone, so that every frame is measured over the same
  // places. Both eyes add to the same lists, and each mean is therefore taken over the two
  // together.
  explicit Zones(const LabelledFace& face) {
    // The margin of 0.5 exceeds the 0.2 of the farthest band below, which leaves room for each
    // zone within the box.
    const Rect box = EyesBox(face, 0.5);
    const double eyes = face.EyeDistance();
    for (int eye = 0; eye < 2; ++eye) {
      const auto add = [&](std::vector<Point>& zone, const std::vector<Vec2>& outline) {
        const std::vector<Point> pixels = test::PixelsInside(outline, box);
        zone.insert(zone.end(), pixels.begin(), pixels.end());
      };
      add(openings, test::PlacesOf(face, kOpenings[eye]));
      // Ends at -0.04, short of the lash line that starts at -0.035, so liner and lashes are not
      // measured as eyeshadow.
      add(lids, Band(face, kUpperLids[eye], -0.15, -0.04));
      add(lashLines, Band(face, kUpperLids[eye], -0.035, 0));
      // Starts 0.07 below the lid, to keep the lid's own edge and lashes out of the measure.
      add(underEyes, Band(face, kLowerLids[eye], 0.07, 0.2));
      const Vec2 centre = eye == 0 ? face.leftEye : face.rightEye;
      add(irises, Disc(centre, 0.09 * eyes));
    }
  }

  // Round the points of both eyes, with a margin in eye distances.
  static Rect EyesBox(const LabelledFace& face, double margin) {
    // The second pointer is one past the end: the span holds points 12 to 23.
    return test::BoxRound(face, std::span(&face.points[12], &face.points[24]), margin);
  }

  std::vector<Point> openings;
  std::vector<Point> lids;
  std::vector<Point> lashLines;
  std::vector<Point> underEyes;
  std::vector<Point> irises;
};

// Magnified, the iris changes more slowly from pixel to pixel.
double Smoothness(const Frame& frame, const Zones& zones) {
  // Subtracted from 255 because detail falls as the iris is magnified, while a measure has to
  // rise.
  return 255 - test::MeanDetail(frame, zones.irises);
}

// Which samples a feature may touch. Under kLuma the chroma must stay the same in every format,
// under kLumaUnlessPacked only in formats that are not packed 4:2:2, and under kAll it is not
// checked.
enum class Changes { kLuma, kLumaUnlessPacked, kAll };

struct Feature {
  FeatureMask mask;
  double (*measure)(const Frame&, const Zones&);  // Grows with the feature's level.
  Changes changes;
  double margin;  // Of the box round the eyes that nothing beyond changes, in eye distances.
};

// Eyeliner and mascara share one measure, which works because each feature is switched on by
// itself. A new row needs a measure that rises strictly from the untouched picture to level 100
// and again to 255.
const Feature kFeatures[] = {
    {FEATURE_EYESHADOW, [](const Frame& f, const Zones& z) { return MeanRedness(f, z.lids); },
     Changes::kAll, 0.4},
    {FEATURE_EYELINER, [](const Frame& f, const Zones& z) { return Darkness(f, z.lashLines); },
     Changes::kLuma, 0.2},
    {FEATURE_MASCARA, [](const Frame& f, const Zones& z) { return Darkness(f, z.lashLines); },
     Changes::kLuma, 0.2},
    {FEATURE_CATCHLIGHT, [](const Frame& f, const Zones& z) { return MeanLuma(f, z.irises); },
     Changes::kLuma, 0.05},
    {FEATURE_EYES_ENLARGEMENT, Smoothness, Changes::kAll, 0.3},
    {FEATURE_EYE_CIRCLES, [](const Frame& f, const Zones& z) { return MeanLuma(f, z.underEyes); },
     Changes::kLuma, 0.5},
    {FEATURE_EYES_ENHANCEMENT,
     [](const Frame& f, const Zones& z) { return Contrast(f, z.openings); },
     Changes::kLumaUnlessPacked, 0.3},
};

// Tests one feature at a time on the first face: its measure must rise with the level, its changes
// must stay in a box round the eyes, and chroma must hold where the table says so.
void ExpectEachFeatureWorksInItsPlace(const LabelledPicture& source, ImageFormat format) {
  const LabelledFace& face = source.faces[0];
  const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), 6);
  const Frame& before = portrait.original();
  const Zones zones(face);
  // Analysis accepts a pair of irises for catchlights only where they mirror each other.
  const FaceCacheRecord* record = portrait.beautifier().RecordOf({.id = 1});
  // A face without a record counts as refused, and the null test has to come first.
  const bool takesCatchlights = record != nullptr && record->catchlightAccepted;
  for (const auto& [feature, measure, changes, margin] : kFeatures) {
    SCOPED_TRACE(testing::Message() << "feature 0x" << std::hex << feature);
    const Frame weak = portrait.Processed(support::ConfigurationWith(feature, 100));
    const Frame strong = portrait.Processed(support::ConfigurationWith(feature, 255));
    // With the irises refused, even full strength must leave the picture identical. The checks
    // below would fail on an unchanged frame, so they are passed over.
    if (feature == FEATURE_CATCHLIGHT && !takesCatchlights) {
      EXPECT_EQ(strong, before);
      continue;
    }
    EXPECT_GT(measure(weak, zones), measure(before, zones));
    EXPECT_GT(measure(strong, zones), measure(weak, zones));

    const Rect changed = support::ChangedRegion(before, strong);
    const Rect limits = Zones::EyesBox(face, margin);
    // The intersection equals the changed region only if that region lies wholly within the
    // limits.
    EXPECT_EQ(Intersect(changed, limits), changed) << limits;
    EXPECT_TRUE(strong.IsPaddingIntact());
    const bool lumaOnly = changes == Changes::kLuma ||
                          (changes == Changes::kLumaUnlessPacked && !IsPacked422(format));
    if (lumaOnly) {
      EXPECT_TRUE(test::ChromaAlike(before, strong));
    }
  }
}

TEST(EyesOnPhotographs, EachFeatureWorksInItsPlaceAtEveryTurnAndInEveryFormat) {
  REQUIRE_PHOTOGRAPHS();
  // Light and dark, neutral and smiling.
  test::ForEachTurnAndFormat({"030-neutral", "042-smiling"}, ExpectEachFeatureWorksInItsPlace);
}

// Colour on the lids, and next to none on the eyeball, whichever type.
TEST(EyesOnPhotographs, EyeshadowKeepsOffTheEyeball) {
  REQUIRE_PHOTOGRAPHS();
  for (const char* name : {"001-neutral", "025-smiling", "042-smiling"}) {
    SCOPED_TRACE(name);
    const LabelledPicture source = test::CloseUp(support::LoadStudio(name), 0.8, 0);
    const Portrait portrait(source);
    const Zones zones(source.faces[0]);
    for (int type = 1; type <= 4; ++type) {
      EngineConfiguration configuration = support::ConfigurationWith(FEATURE_EYESHADOW, 255);
      configuration.eyeshadowType = type;
      const Frame after = portrait.Processed(configuration);
      // The gain over the untouched photograph, so that skin which is red by nature does not count
      // as eyeshadow.
      const auto reddening = [&](const std::vector<Point>& zone) {
        return MeanRedness(after, zone) - MeanRedness(portrait.original(), zone);
      };
      EXPECT_GT(reddening(zones.lids), 3) << "type " << type;
      // Relative to the lids, since types differ in strength: lids that gain 8 allow the opening
      // less than 1. The check before it makes sure that there is a gain to compare with.
      EXPECT_LT(reddening(zones.openings), reddening(zones.lids) / 8) << "type " << type;
    }
  }
}

}  // namespace
}  // namespace mirel
