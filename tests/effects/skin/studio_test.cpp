// The skin effects on photographs, through the beautifier's processing and ZelProcess.
#include <algorithm>
#include <cmath>
#include <vector>

#include "beautifier/operations.h"
#include "engine/configuration.h"
#include "engine/faces.h"
#include "support/canvas.h"
#include "support/portrait.h"
#include "tests/effects/skin/skin_zones.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::LabelledFace;
using support::LabelledPicture;
using support::Portrait;
using support::Vec2;
using test::SkinZones;

constexpr int kPadding = 6;

// The levels that recommendations start from.
constexpr int kRecommendedSmoothing = 56;
constexpr int kRecommendedToning = 36;
constexpr int kRecommendedBlemish = 96;
constexpr int kModerateDeflash = 128;

// Moved by half a block, so that the blocks of the photograph's compression do not line up with
// those of the effects.
LabelledPicture Shifted(const LabelledPicture& source) {
  const support::Similarity map = {{0, 0}, {4, 4}};
  LabelledPicture shifted = {
      support::Warp(source.picture, map, source.picture.width, source.picture.height), {}};
  for (const LabelledFace& face : source.faces) shifted.faces.push_back(face.Transformed(map));
  return shifted;
}

// Every face in every format in normal builds; in slow ones the lightest and the darkest face, each
// in a few formats.
template <typename Check>
void ForTonesAndFormats(Check check) {
  // Counts on from one face to the next instead of starting again for each, and advances in slow
  // builds only.
  int turn = 0;
  for (const char* name : test::kSkinTones) {
    // Compares addresses, not text, which works because `name` is itself an element of the array.
    const bool isLightestOrDarkest =
        name == std::begin(test::kSkinTones)[0] || name == std::end(test::kSkinTones)[-1];
    if (test::kSlowBuild && !isLightestOrDarkest) continue;
    const LabelledPicture source = Shifted(support::LoadStudio(name));
    // Computed from the shifted labels, and shared by all formats since the picture's size stays
    // the same.
    const SkinZones zones =
        test::ZonesOf(source.faces[0], source.picture.width, source.picture.height);
    for (const ImageFormat format : support::kBeautifierFormats) {
      if (test::kSlowBuild && turn++ % 3 != 0) continue;
      SCOPED_TRACE(testing::Message() << name << ", " << support::FormatName(format));
      const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), kPadding);
      check(portrait, zones);
    }
  }
}

// Works on a copy, so one portrait can serve many configurations and its original remains for
// comparison. A partly applied result is accepted here, so callers must measure the frame to learn
// whether an effect took place. The checks are EXPECT because ASSERT cannot be used in a function
// that returns a value.
Frame Processed(const Portrait& portrait, const EngineConfiguration& configuration) {
  Frame frame = portrait.original();
  const Status status = portrait.Process(frame, configuration);
  EXPECT_TRUE(status == Status::kOk || status == Status::kPartlyApplied) << status;
  EXPECT_TRUE(frame.IsPaddingIntact());
  return frame;
}

EngineConfiguration Smoothing(int level, int type = 1, int mode = 1) {
  EngineConfiguration configuration = support::ConfigurationWith(FEATURE_SKIN_SMOOTHING, level);
  configuration.skinSmoothingType = type;
  configuration.skinSmoothingMode = mode;
  return configuration;
}

// Type 1 to 5 picks the direction of the colour change. Mode 1 is the default, and the toning test
// passes 2 to reach skin beyond the heads.
EngineConfiguration Toning(int level, int type, int mode = 1) {
  EngineConfiguration configuration = support::ConfigurationWith(FEATURE_SKIN_TONING, level);
  configuration.skinToningType = type;
  configuration.skinToningMode = mode;
  return configuration;
}

TEST(SkinSmoothing, EvensSkinMoreAtHigherLevelsAndLeavesFeaturesChromaAndBackground) {
  REQUIRE_PHOTOGRAPHS();
  ForTonesAndFormats([](const Portrait& portrait, const SkinZones& zones) {
    const Frame& before = portrait.original();
    const Frame recommended = Processed(portrait, Smoothing(kRecommendedSmoothing));
    const Frame strongest = Processed(portrait, Smoothing(255));
    // Each limit is relative to the photograph's own variance, as skin texture differs from face
    // to face. The recommended level must remove over a fifth of it, and the strongest must go
    // further.
    const double variance = test::FineVariance(before, zones.cheeks);
    EXPECT_LT(test::FineVariance(recommended, zones.cheeks), 0.8 * variance);
    EXPECT_LT(test::FineVariance(strongest, zones.cheeks),
              test::FineVariance(recommended, zones.cheeks));
    // The cheeks alone would not reveal a filter that blurs everything, so eyes, brows and lips
    // must keep more than three quarters of their detail.
    EXPECT_GT(test::MeanDetail(strongest, zones.features),
              0.75 * test::MeanDetail(before, zones.features));
    // Smoothing is expected to work on luma, so even the strongest level must leave chroma alike.
    EXPECT_TRUE(test::ChromaAlike(before, strongest));
    EXPECT_TRUE(test::IsSameOver(before, strongest, zones.far));
  });
}

struct SmoothingCase {
  int type;
  int mode;
  int variant;
};

// Mode 1 is paired with each type and variant, nine cases in all. Mode 2 takes each type once,
// with a different variant each time.
constexpr SmoothingCase kSmoothingCases[] = {
    {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {2, 1, 1}, {2, 1, 2}, {2, 1, 3},
    {3, 1, 1}, {3, 1, 2}, {3, 1, 3}, {1, 2, 3}, {2, 2, 1}, {3, 2, 2},
};

// The beautifier's own processing, which takes the smoothing variant that configurations lack,
// and images smaller than the engine takes.
Status ProcessDirectly(const Portrait& portrait, const BeautifierParams& params, Frame& frame) {
  // The beautifier belongs to the portrait and is used again by later calls, so the parameters are
  // set anew before each run. The status is returned unchecked, because callers differ in what
  // they accept.
  Beautifier& beautifier = portrait.beautifier();
  const auto faces =
      BuildBeautifierFaces(*beautifier.heap, portrait.faces(), {frame.width(), frame.height()});
  EXPECT_EQ(BeautifierSetParameters(beautifier, &params), Status::kOk);
  return BeautifierProcess(beautifier, nullptr, nullptr, frame.image(), faces.data(),
                           static_cast<int32_t>(faces.size()), nullptr, nullptr, nullptr);
}

// The variant is written after ToParams, since Smoothing has no way to pass it on.
Frame ProcessedWithVariant(const Portrait& portrait, const SmoothingCase& smoothing, int level) {
  BeautifierParams params = ToParams(Smoothing(level, smoothing.type, smoothing.mode));
  params.smoothingVariant = smoothing.variant;
  Frame frame = portrait.original();
  EXPECT_EQ(ProcessDirectly(portrait, params, frame), Status::kOk);
  return frame;
}

TEST(SkinSmoothing, EveryTypeModeAndVariantEvensSkinAlone) {
  REQUIRE_PHOTOGRAPHS();
  int turn = 0;
  for (const char* name : {"030-neutral", "042-neutral"}) {
    const LabelledPicture source = support::LoadStudio(name);
    const SkinZones zones =
        test::ZonesOf(source.faces[0], source.picture.width, source.picture.height);
    for (const ImageFormat format : {FORMAT_UYVY, FORMAT_NV21}) {
      const Portrait portrait(source, format);
      const Frame& before = portrait.original();
      for (const SmoothingCase& smoothing : kSmoothingCases) {
        // In slow builds this keeps two of the twelve cases per picture and format, the first and
        // the seventh, which are types 1 and 3 with mode 1 and variant 1.
        if (test::kSlowBuild && turn++ % 6 != 0) continue;
        SCOPED_TRACE(testing::Message()
                     << name << ", " << support::FormatName(format) << ", type " << smoothing.type
                     << ", mode " << smoothing.mode << ", variant " << smoothing.variant);
        const Frame after = ProcessedWithVariant(portrait, smoothing, 200);
        // At level 200 each combination must remove more than 40 percent of the cheeks' fine
        // variance.
        EXPECT_LT(test::FineVariance(after, zones.cheeks),
                  0.6 * test::FineVariance(before, zones.cheeks));
        EXPECT_TRUE(test::ChromaAlike(before, after));
        EXPECT_TRUE(test::IsSameOver(before, after, zones.far));
      }
    }
  }
}

TEST(SkinEffects, SmoothAndToneTheWholeImageWithoutFaces) {
  REQUIRE_PHOTOGRAPHS();
  LabelledPicture source = support::LoadStudio("001-neutral");
  // The zones have to be taken before the faces are cleared, as ZonesOf needs the labels. They
  // then show where to measure, while the effect itself is given no face. The far corners are not
  // compared, because the whole image is meant to change.
  const SkinZones zones =
      test::ZonesOf(source.faces[0], source.picture.width, source.picture.height);
  source.faces.clear();
  const Portrait portrait(source, FORMAT_NV12);
  const Frame& before = portrait.original();
  const Frame smoothed = Processed(portrait, Smoothing(200));
  EXPECT_LT(test::FineVariance(smoothed, zones.cheeks),
            0.6 * test::FineVariance(before, zones.cheeks));
  EXPECT_TRUE(test::ChromaAlike(before, smoothed));
  const Frame toned = Processed(portrait, Toning(200, 1));
  EXPECT_GT(test::MeanSample(toned, 0, zones.cheeks),
            test::MeanSample(before, 0, zones.cheeks) + 5);
}

// The cheeks' mean luma, and their chroma's distance from grey and from a colour.
struct CheekColour {
  double luma;
  double saturation;
  double distanceFromFoundation;
};

// Grey has both chroma values at 128. Means of u = 108 and v = 148 give a saturation of hypot(-20,
// 20), about 28.3.
CheekColour ColourOf(const Frame& frame, const SkinZones& zones, Yuv foundation) {
  const double u = test::MeanSample(frame, 1, zones.cheeks);
  const double v = test::MeanSample(frame, 2, zones.cheeks);
  return {test::MeanSample(frame, 0, zones.cheeks), std::hypot(u - 128, v - 128),
          std::hypot(u - foundation.u, v - foundation.v)};
}

// BT.601 in studio range, as the frames hold it.
Yuv YuvOf(Rgb colour) {
  // Rounds to the nearest level. White comes out as 16 + 0.859 * 255, about 235, with both chroma
  // values at 128, since each row of chroma weights sums to zero. No 8-bit colour leaves the
  // byte's range.
  const auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value)); };
  return {byte(16 + 0.257 * colour.r + 0.504 * colour.g + 0.098 * colour.b),
          byte(128 - 0.148 * colour.r - 0.291 * colour.g + 0.439 * colour.b),
          byte(128 + 0.439 * colour.r - 0.368 * colour.g - 0.071 * colour.b)};
}

// How much more the change of a component jumps across the edges of 8 x 8 blocks of pixels than
// between the samples within them: about 1 when the change is smooth. Chroma is compared sample by
// sample.
double BlockEdgeRatio(const Frame& before, const Frame& after, const Rect& area,
                      int component = 0) {
  // A step of 2 visits each chroma sample once where two neighbouring pixels share it.
  const int step = component == 0 || after.format() >> 28 == 1 ? 1 : 2;
  double across[2] = {};
  int counts[2] = {};
  for (int y = area.y; y < Bottom(area); ++y) {
    // Starting at an even column keeps pairs aligned with chroma samples. From an odd start with a
    // step of 2, x + step would never be a multiple of 8, and no edge would be counted.
    for (int x = area.x & ~1; x + step < Right(area); x += step) {
      const int change = after.sample(component, x, y) - before.sample(component, x, y);
      const int next = after.sample(component, x + step, y) - before.sample(component, x + step, y);
      const bool isEdge = (x + step) % 8 == 0;
      // Differences of the change, not of the picture, are summed: a uniform shift adds nothing,
      // and the photograph's own edges do not count by themselves. Only horizontal neighbours are
      // compared, so this sees the vertical edges of blocks.
      across[isEdge] += std::abs(next - change);
      ++counts[isEdge];
    }
  }
  // The 0.05 steadies the ratio when hardly anything changes: averages of 0.02 and 0.01 give 0.07
  // / 0.06, about 1.17, instead of 2. The area must be wide enough to hold both kinds of pair, or
  // a count of zero spoils the result.
  return (across[1] / counts[1] + 0.05) / (across[0] / counts[0] + 0.05);
}

TEST(SkinToning, EachTypeMovesSkinAsItsCurvesSayWithoutBlocksOrHalos) {
  REQUIRE_PHOTOGRAPHS();
  ForTonesAndFormats([](const Portrait& portrait, const SkinZones& zones) {
    const Frame& before = portrait.original();
    const EngineConfiguration plain = support::PlainConfiguration();
    // Toning sets no foundation colour of its own, so type 5 is measured against the one in the
    // plain configuration.
    const Yuv foundation = YuvOf(plain.foundationColor);
    const CheekColour was = ColourOf(before, zones, foundation);
    for (int type = 1; type <= 5; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << type);
      // Two levels per type show both the direction of the change and that it grows with the
      // level.
      const Frame weak = Processed(portrait, Toning(kRecommendedToning, type));
      const Frame strong = Processed(portrait, Toning(255, type));
      const CheekColour light = ColourOf(weak, zones, foundation);
      const CheekColour full = ColourOf(strong, zones, foundation);
      switch (type) {
        case 1:  // Much brighter, and paler.
          // The strict margins ask for a visible gain at the recommended level and over 10 more
          // levels of luma at full strength. Saturation may stay equal at the weak level, where
          // rounding can hide the change.
          EXPECT_GT(light.luma, was.luma + 1);
          EXPECT_GT(full.luma, light.luma + 10);
          EXPECT_LT(full.saturation, light.saturation);
          EXPECT_LE(light.saturation, was.saturation);
          break;
        case 2:  // A little brighter, which a low level rounds away, and paler.
          EXPECT_GE(light.luma, was.luma);
          EXPECT_GT(full.luma, was.luma + 2);
          EXPECT_LT(full.saturation, light.saturation);
          EXPECT_LE(light.saturation, was.saturation);
          break;
        case 3:  // A little darker, and more saturated.
          EXPECT_LT(full.luma, was.luma);
          // Bounds the darkening on both sides, which sets this type apart from type 4, where full
          // strength must go more than 10 levels below the weak result.
          EXPECT_GT(full.luma, was.luma - 12);
          EXPECT_GT(full.saturation, light.saturation);
          EXPECT_GE(light.saturation, was.saturation);
          break;
        case 4:  // Much darker.
          EXPECT_LT(light.luma, was.luma - 1);
          EXPECT_LT(full.luma, light.luma - 10);
          break;
        case 5:  // Toward the foundation, and no lighter or darker.
          // Distance is taken in the chroma plane alone, so luma needs its own check that it stays
          // within half a level.
          EXPECT_LT(light.distanceFromFoundation, was.distanceFromFoundation - 0.5);
          EXPECT_LT(full.distanceFromFoundation, light.distanceFromFoundation - 2);
          EXPECT_NEAR(full.luma, was.luma, 0.5);
          break;
      }
      for (int component = 0; component < 3; ++component) {
        // Runs over the whole face with its margin, so that the fading edge of the effect is
        // included, and over chroma as well as luma.
        EXPECT_LT(BlockEdgeRatio(before, strong, zones.face, component), 1.4) << component;
      }
      EXPECT_TRUE(test::IsSameOver(before, strong, zones.far));
    }
    // All skin, and not only the heads: the face changes as much, and the background next to
    // nothing, as its faint likelihood of skin allows.
    const Frame everywhere = Processed(portrait, Toning(255, 1, 2));
    EXPECT_GT(ColourOf(everywhere, zones, foundation).luma, was.luma + 10);
    EXPECT_LT(BlockEdgeRatio(before, everywhere, zones.face), 1.4);
    // Allows one level of change, unlike the exact comparison above, because here the background
    // is not excluded by its distance from a head.
    EXPECT_LE(test::LargestChangeOver(before, everywhere, zones.far), 1);
  });
}

// A spot planted on a studio face, where the zones say, with a radius in eye distances.
struct Planted {
  LabelledPicture picture;
  test::Spot spot;
};

// Of red, green and blue.
struct ColourChange {
  int red;
  int green;
  int blue;
};

// `place` is a pointer to a member of SkinZones, which lets one function plant on the cheek or on
// the forehead. A radius of 0.04 with eyes 200 pixels apart is 8 pixels: the inside reaches to 8
// and the ring runs from 16 to 24. The spot is painted into the source before it is copied into
// the result.
Planted Plant(const char* name, Vec2 SkinZones::*place, double radius, ColourChange change) {
  LabelledPicture source = support::LoadStudio(name);
  const LabelledFace& face = source.faces[0];
  const SkinZones zones = test::ZonesOf(face, source.picture.width, source.picture.height);
  const double pixels = radius * face.EyeDistance();
  test::PlantSpot(source.picture, zones.*place, pixels, change.red, change.green, change.blue);
  return {source, test::SpotAt(zones.*place, pixels)};
}

// Signed: negative for a spot darker than its ring, positive for a brighter one. Taking the ring
// from the same frame cancels an even shift of the skin around the spot.
double Contrast(const Frame& frame, int component, const test::Spot& spot) {
  return test::MeanSample(frame, component, spot.inside) -
         test::MeanSample(frame, component, spot.ring);
}

// How much of the spot is left, and whether anything beyond the head changed.
void ExpectSpotReduced(const Planted& planted, FeatureMask feature, int level, double mostLeft) {
  // Planting alters pixels and not labels, so these are the same zones that Plant used.
  const SkinZones zones = test::ZonesOf(planted.picture.faces[0], planted.picture.picture.width,
                                        planted.picture.picture.height);
  int turn = 0;
  for (const ImageFormat format : support::kBeautifierFormats) {
    if (test::kSlowBuild && turn++ % 3 != 0) continue;
    SCOPED_TRACE(support::FormatName(format));
    const Portrait portrait(planted.picture, format, Portrait::Faces::kLabelled, DefaultHeap(),
                            kPadding);
    const Frame& before = portrait.original();
    const Frame after = Processed(portrait, support::ConfigurationWith(feature, level));
    // Absolute values make overshoot count as well: a contrast of -20 with a limit of 0.4 must end
    // between -8 and 8.
    EXPECT_LT(std::abs(Contrast(after, 0, planted.spot)),
              mostLeft * std::abs(Contrast(before, 0, planted.spot)));
    // Redness is evened out with the rest of the colour by a table that itself reddens a little.
    if (feature == FEATURE_BLEMISH) {
      // Component 2 is v, which rises with red. The sign is kept, so the test relies on a spot
      // that is redder than its ring: a contrast of 5 may grow to just under 5.5.
      EXPECT_LT(Contrast(after, 2, planted.spot), 1.1 * Contrast(before, 2, planted.spot));
    }
    const Rect changed = support::ChangedRegion(before, after);
    // The intersection equals the changed region exactly when that region lies wholly within the
    // head's square.
    EXPECT_EQ(Intersect(changed, zones.head), changed);
    EXPECT_TRUE(test::IsSameOver(before, after, zones.far));
  }
}

struct Planting {
  FeatureMask feature;
  Vec2 SkinZones::*place;
  double radius;
  ColourChange change;
  // Belongs with mostLeftModerately, as the full level, 255, does with mostLeftAtFull.
  int moderateLevel;
  double mostLeftAtFull;  // Of the spot's contrast.
  double mostLeftModerately;
};

void ExpectPlantedSpotReduced(const Planting& planting) {
  for (const char* name : {"030-neutral", "004-neutral", "025-neutral", "042-neutral"}) {
    // Of these four names only 030-neutral has a 3 as its second character, so slow builds run
    // that one face.
    if (test::kSlowBuild && name[1] != '3') continue;
    SCOPED_TRACE(name);
    const Planted planted = Plant(name, planting.place, planting.radius, planting.change);
    ExpectSpotReduced(planted, planting.feature, 255, planting.mostLeftAtFull);
    ExpectSpotReduced(planted, planting.feature, planting.moderateLevel,
                      planting.mostLeftModerately);
  }
}

// A spot a little darker and redder than the skin, the size of a pimple.
TEST(BlemishRemoval, ClearsAPlantedRedSpotAndKeepsToTheFace) {
  REQUIRE_PHOTOGRAPHS();
  // Lowering green by 15 and blue by 12 while red stays takes about 8.7 from luma and adds about
  // 6.4 to v, by the weights in YuvOf. At full level less than 0.4 of the luma contrast may
  // remain, and at the recommended level less than 0.85.
  ExpectPlantedSpotReduced(
      {FEATURE_BLEMISH, &SkinZones::cheek, 0.04, {0, -15, -12}, kRecommendedBlemish, 0.4, 0.85});
}

TEST(Deflash, DimsAPlantedHighlightAndKeepsToTheFace) {
  REQUIRE_PHOTOGRAPHS();
  // Equal steps in all three channels brighten without tinting, unless a channel is clipped at
  // 255. The limits are loose compared with those for blemishes: 0.82 of the contrast may remain
  // at full level.
  ExpectPlantedSpotReduced(
      {FEATURE_DEFLASH, &SkinZones::forehead, 0.12, {70, 70, 70}, kModerateDeflash, 0.82, 0.95});
}

// The jaw and the forehead above the brows, scaled about the face's centre.
std::vector<Vec2> HeadOutline(const LabelledFace& face, double scale) {
  // The brow points are appended after the jaw's, in an order that carries on round the head,
  // because IsInside treats the list as a closed outline.
  constexpr int kJaw[] = {47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
  constexpr int kBrowEnds[] = {3, 0, 6, 9};
  const Vec2 across = face.rightEye - face.leftEye;
  // The eye vector turned a quarter upward: (100, 0) gives (0, -70). It turns with the face, so
  // the outline also fits a rolled head.
  const Vec2 up = Vec2{across.y, -across.x} * 0.7;
  std::vector<Vec2> outline = test::PlacesOf(face, kJaw);
  for (const int end : kBrowEnds) outline.push_back(face.points[end] + up);
  for (Vec2& place : outline) place = face.centre + (place - face.centre) * scale;
  return outline;
}

// A studio face with a plain light grey all round its head, upright and turned: bright beside the
// skin, which the skin's coarse mask takes in at its edge.
TEST(Deflash, LeavesAPlainBackgroundAsItWas) {
  REQUIRE_PHOTOGRAPHS();
  for (const char* name : {"042-smiling", "004-neutral", "001-smiling"}) {
    for (const double degrees : {0.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << name << " turned by " << degrees);
      LabelledPicture source = support::LoadStudio(name).Transformed(0.5, degrees);
      const LabelledFace& face = source.faces[0];
      const std::vector<Vec2> head = HeadOutline(face, 1);
      // Grey is painted from the tight outline outward, but only pixels beyond the wider one, 25
      // percent further from the centre, must stay as they were. The band between may change, as
      // the mask's coarse edge reaches into it.
      const std::vector<Vec2> clear = HeadOutline(face, 1.25);
      std::vector<Point> background;
      for (int y = 0; y < source.picture.height; ++y) {
        for (int x = 0; x < source.picture.width; ++x) {
          if (test::IsInside(head, {x, y})) continue;
          source.picture.at(x, y) = {200, 200, 200};
          if (!test::IsInside(clear, {x, y})) background.push_back({x, y});
        }
      }
      for (const ImageFormat format : {FORMAT_YUYV, FORMAT_YUV420P}) {
        const Portrait portrait(source, format);
        const Frame& before = portrait.original();
        const Frame after = Processed(portrait, support::ConfigurationWith(FEATURE_DEFLASH, 255));
        // Without a change somewhere, the background check below would pass for an effect that did
        // nothing.
        EXPECT_FALSE(after == before) << support::FormatName(format);
        EXPECT_TRUE(test::IsSameOver(before, after, background)) << support::FormatName(format);
      }
    }
  }
}

constexpr FeatureMask kSkinFeatures[] = {FEATURE_SKIN_SMOOTHING, FEATURE_SKIN_TONING,
                                         FEATURE_BLEMISH, FEATURE_DEFLASH};

// Two small faces side by side, the second turned.
LabelledPicture TwoFaces() {
  const LabelledPicture first = support::LoadStudio("006-neutral").Transformed(0.2);
  const LabelledPicture second = support::LoadStudio("025-neutral").Transformed(0.2, 20);
  LabelledPicture both = {support::Picture(2 * first.picture.width, first.picture.height),
                          first.faces};
  support::Paste(first.picture, {0, 0}, both.picture);
  support::Paste(second.picture, {first.picture.width, 0}, both.picture);
  // Carries the origin to the top left corner of the second half, the same offset as in the paste,
  // so the second face's labels stay on its pixels.
  const support::Similarity moved = {{0, 0}, {1.0 * first.picture.width, 0}};
  both.faces.push_back(second.faces[0].Transformed(moved));
  return both;
}

TEST(SkinEffects, ReportEachFailedAllocationForEveryFace) {
  REQUIRE_PHOTOGRAPHS();
  const LabelledPicture source = TwoFaces();
  for (const FeatureMask feature : kSkinFeatures) {
    SCOPED_TRACE(testing::Message() << "feature 0x" << std::hex << feature);
    EngineConfiguration configuration = support::ConfigurationWith(feature, 200);
    configuration.skinSmoothingMode = 2;
    // Refuses a later allocation in each round, until a round ends with no refusal because the
    // work needed fewer. That round must succeed, and it ends the loop.
    for (int n = 0;; ++n) {
      support::TestHeap heap;
      const Portrait portrait(source, FORMAT_YUV420P, Portrait::Faces::kLabelled, heap);
      Frame frame = portrait.original();
      // Armed after the portrait is built, so that its construction is not what fails. Heap and
      // portrait are new in each round, which keeps one failure from affecting the next.
      heap.FailAt(n);
      const Status status = portrait.Process(frame, configuration);
      if (heap.refusals() == 0) {
        EXPECT_EQ(status, Status::kOk) << "allocation " << n;
        break;
      }
      // ASSERT leaves the test at the first wrong status, where the loop might otherwise go on
      // without end.
      ASSERT_EQ(status, Status::kOutOfMemory) << "allocation " << n;
    }
  }
}

TEST(SkinEffects, FindNothingToApplyToAGreyFace) {
  REQUIRE_PHOTOGRAPHS();
  LabelledPicture source = support::LoadStudio("001-neutral").Transformed(0.3);
  for (support::Rgba& pixel : source.picture.pixels) {
    // The weights 1, 2, 1 sum to 4, so the result stays within a byte. Equal channels mean neutral
    // chroma, which leaves no skin colour to find.
    pixel.r = pixel.g = pixel.b = static_cast<uint8_t>((pixel.r + 2 * pixel.g + pixel.b) / 4);
  }
  const Portrait portrait(source, FORMAT_YUV420P);
  // Deflash takes shine for shine in any colour.
  for (const FeatureMask feature : {FEATURE_SKIN_SMOOTHING, FEATURE_SKIN_TONING, FEATURE_BLEMISH}) {
    SCOPED_TRACE(testing::Message() << "feature 0x" << std::hex << feature);
    Frame frame = portrait.original();
    // Finding no skin is reported as partly applied and not as an error, and the frame must stay
    // identical to the original.
    EXPECT_EQ(portrait.Process(frame, support::ConfigurationWith(feature, 255)),
              Status::kPartlyApplied);
    EXPECT_TRUE(frame == portrait.original());
  }
}

// A face cut by the picture's border, at a roll and a scale.
LabelledPicture AtTheBorder(const char* name, double degrees, Vec2 corner, double scale) {
  const LabelledPicture photograph = support::LoadStudio(name);
  const LabelledFace& face = photograph.faces[0];
  // The picture is 1.8 face sides wide, but at least 24 pixels, so that a tiny scale still leaves
  // an image to process.
  const int side = std::max(static_cast<int>(1.8 * scale * face.side), 24);
  // `corner` is a fraction of the new picture. A face side of 200 at scale 0.5 gives a 180 pixel
  // square, and (0.9, 0.15) puts the face's centre at (162, 27), less than half a face from two
  // borders.
  const support::Similarity map = {face.centre, corner * side, scale, degrees};
  // The labels are moved but not clipped, so some may lie outside the picture, which is what the
  // border test is after.
  return {support::Warp(photograph.picture, map, side, side), {face.Transformed(map)}};
}

TEST(SkinEffects, StayInsideTheImageForFacesAcrossTheBorderAtAnyRollAndSize) {
  REQUIRE_PHOTOGRAPHS();
  int turn = 0;
  const struct {
    double degrees;
    Vec2 corner;
    double scale;
  } placements[] = {
      {0, {0.1, 0.5}, 0.5},     {35, {0.9, 0.15}, 0.5},
      {-80, {0.5, 0.9}, 0.5},   {180, {0.05, 0.05}, 0.5},
      {120, {0.95, 0.95}, 0.5}, {10, {0.5, 0.5}, 0.1},  // A face of a few cells,
      {-150, {0.9, 0.2}, 0.08},                         // and one cut too.
  };
  for (const auto& [degrees, corner, scale] : placements) {
    const LabelledPicture source = AtTheBorder("005-neutral", degrees, corner, scale);
    for (const ImageFormat format : support::kBeautifierFormats) {
      if (test::kSlowBuild && turn++ % 5 != 0) continue;
      SCOPED_TRACE(testing::Message()
                   << degrees << ", " << scale << ", " << support::FormatName(format));
      const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), kPadding);
      for (const FeatureMask feature : kSkinFeatures) {
        Frame frame = portrait.original();
        const Status status = portrait.Process(frame, support::ConfigurationWith(feature, 255));
        // Any status short of an error will do, since a face cut this far may show too little
        // skin. The padding check then catches writes that run past the ends of the rows.
        EXPECT_FALSE(IsError(status)) << "feature 0x" << std::hex << feature << ": " << status;
        EXPECT_TRUE(frame.IsPaddingIntact());
      }
    }
  }
}

// Without faces the whole image is smoothed and toned, down to a mask of one block or none.
TEST(SkinEffects, TakeTheWholeOfImagesOfAFewPixels) {
  REQUIRE_PHOTOGRAPHS();
  const LabelledPicture photograph = support::LoadStudio("008-neutral");
  const LabelledFace& face = photograph.faces[0];
  // The sizes include ones that are not multiples of 8, and one that is odd both ways.
  for (const Size size : {Size{6, 4}, Size{8, 8}, Size{14, 10}, Size{16, 9}, Size{23, 17}}) {
    // Shows 0.4 of a face side across the width, centred on the face. With a side of 400 and a
    // width of 16, 160 pixels shrink to 16, a scale of 0.1.
    const support::Similarity map = {
        face.centre, {size.width / 2.0, size.height / 2.0}, size.width / (0.4 * face.side)};
    const LabelledPicture source = {support::Warp(photograph.picture, map, size.width, size.height),
                                    {}};
    for (const ImageFormat format : support::kBeautifierFormats) {
      SCOPED_TRACE(testing::Message()
                   << size.width << "x" << size.height << ", " << support::FormatName(format));
      const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), kPadding);
      for (const FeatureMask feature : {FEATURE_SKIN_SMOOTHING, FEATURE_SKIN_TONING}) {
        Frame frame = portrait.original();
        // Goes straight to the beautifier, as the engine does not take images this small.
        const Status status =
            ProcessDirectly(portrait, ToParams(support::ConfigurationWith(feature, 255)), frame);
        // A bad argument is accepted for widths below 8 alone, which among these sizes means 6 x
        // 4. From 8 x 8 upward the image must be processed.
        EXPECT_TRUE(status == Status::kOk || status == Status::kPartlyApplied ||
                    (status == Status::kBadArgument && size.width < 8))
            << "feature 0x" << std::hex << feature << ": " << status;
        EXPECT_TRUE(frame.IsPaddingIntact());
      }
    }
  }
}

}  // namespace
}  // namespace mirel
