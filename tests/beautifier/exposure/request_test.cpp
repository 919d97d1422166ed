// ZelPreprocess and ZelComputeExposureAndWBGrades on photographs, through the C interface.
#include <cmath>
#include <map>

#include "engine/requests.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::LabelledPicture;
using support::Picture;
using support::Portrait;

// Each channel scaled, as a camera with another exposure or white balance would show it. Two stops
// are a quarter of the light, which is 0.53 of a level encoded with a gamma of 2.2.
Picture Scaled(const Picture& picture, double r, double g, double b) {
  Picture out = picture;
  for (support::Rgba& pixel : out.pixels) {
    // Values are rounded and then cut off at 255: 230 * 1.2 = 276 becomes 255. Such clipped pixels
    // lose part of the tint, so no correction can restore them exactly.
    const auto scale = [](uint8_t value, double factor) {
      return static_cast<uint8_t>(std::min(255.0, std::round(value * factor)));
    };
    pixel = {scale(pixel.r, r), scale(pixel.g, g), scale(pixel.b, b)};
  }
  return out;
}

const double kTwoStops = std::pow(0.25, 1 / 2.2);

// Factors for the three channels. A red factor of 0 marks the darkening, so a new tint needs a red
// factor other than 0.
struct Variant {
  const char* name;
  double r, g, b;
};
// The zeros stand for kTwoStops, which is computed at run time and so cannot be part of a
// constexpr value. Apply puts it in.
constexpr Variant kDarkened = {"darkened", 0, 0, 0};
constexpr Variant kWarm = {"warm", 1.2, 1, 0.8};
constexpr Variant kCold = {"cold", 0.8, 1, 1.2};

Picture Apply(const Variant& variant, const Picture& picture) {
  if (variant.r == 0) return Scaled(picture, kTwoStops, kTwoStops, kTwoStops);
  return Scaled(picture, variant.r, variant.g, variant.b);
}

// The studio portraits, and scenes with all their faces.
std::vector<LabelledPicture> Photographs() {
  std::vector<LabelledPicture> pictures;
  const int studio = test::kSlowBuild ? 2 : 8;
  const int scenes = test::kSlowBuild ? 1 : 4;
  // Keyed by file, so that the faces of one photograph gather in one entry, and ordered by name,
  // so that the pictures come out in the same order on every run.
  std::map<std::string, LabelledPicture> byFile;
  for (const support::LabelledFace& face : support::FacesIn("studio/", support::Split::kVal)) {
    if (std::ssize(byFile) < studio) byFile[face.file] = support::LoadLabelled(face);
  }
  int scenesTaken = 0;
  for (const support::LabelledFace& face : support::FacesIn("scenes/", support::Split::kVal)) {
    // An empty entry is inserted for a file not seen yet. Only such an entry raises the counter,
    // so further faces of a scene already taken do not use up the limit.
    const auto [place, fresh] = byFile.try_emplace(face.file);
    if (fresh && scenesTaken++ < scenes) place->second.picture = support::LoadPhotograph(face.file);
    // No picture was loaded, so the limit had been reached. The entry is erased again, and a later
    // face of the same file goes through the same steps; the counter is past the limit by then and
    // the file stays out. The iterator is invalid after the erase, hence the continue.
    if (place->second.picture.width == 0) {
      byFile.erase(place);
      continue;
    }
    place->second.faces.push_back(face);
  }
  for (auto& [file, picture] : byFile) pictures.push_back(std::move(picture));
  return pictures;
}

// Zero lies outside the grades of 1 to 5, so a grade that was never written can be told from a
// real one.
struct Grades {
  int32_t exposure = 0;
  int32_t whiteBalance = 0;
};

// The faces come from the portrait, but the pixels from the picture passed in, which may be a
// darkened or tinted copy of the same size. EXPECT is used because ASSERT cannot return from a
// function with a result; after a failure the caller gets the grades as the call left them.
Grades GradesOf(const Portrait& portrait, const Picture& picture) {
  Frame frame(picture);
  Grades grades;
  EXPECT_EQ(ZelComputeExposureAndWBGrades(portrait.engine(), frame.image(), portrait.faces().data(),
                                          std::ssize(portrait.faces()), &grades.exposure,
                                          &grades.whiteBalance),
            STATUS_OK);
  return grades;
}

// The configuration holds the exposure strength first and the white balance strength second. The
// picture itself stays as it was, since the request works on a frame made from it.
Picture Preprocessed(const Portrait& portrait, const Picture& picture, PreprocessConfig config) {
  Frame frame(picture);
  EXPECT_EQ(ZelPreprocess(portrait.engine(), frame.image(), portrait.faces().data(),
                          std::ssize(portrait.faces()), &config),
            STATUS_OK);
  return frame.ToPicture();
}

// The mean of R - G and of B - G over the middle of the face.
std::array<double, 2> CastOf(const Picture& picture, const Rect& face) {
  std::array<double, 2> sum = {};
  int count = 0;
  // From a quarter to three quarters of each side: a face 48 wide at x = 8 is read from column 20
  // to 43. A side under 2 pixels would leave nothing to average and a division by zero.
  for (int y = face.y + face.height / 4; y < face.y + 3 * face.height / 4; ++y) {
    for (int x = face.x + face.width / 4; x < face.x + 3 * face.width / 4; ++x, ++count) {
      const support::Rgba pixel = picture.at(x, y);
      // The bytes are promoted to int, so a difference may be negative. Skin of {150, 110, 90}
      // gives 40 and -20, and any grey gives 0 and 0.
      sum[0] += pixel.r - pixel.g;
      sum[1] += pixel.b - pixel.g;
    }
  }
  return {sum[0] / count, sum[1] / count};
}

// The straight-line distance between two casts: (40, -20) and (37, -16) are 5 apart.
double CastDistance(const Picture& a, const Picture& b, const Rect& face) {
  const auto castA = CastOf(a, face);
  const auto castB = CastOf(b, face);
  return std::hypot(castA[0] - castB[0], castA[1] - castB[1]);
}

// Most pictures get a worse grade for the change, though not all: a dim scene whose grade is 1 can
// come out of a darkening with 2, its black level lower. A grade of 1 has nowhere
// worse to go: faces of dark skin are graded 1 for exposure already, since a dark median is taken
// for underexposure.
TEST(ExposureRequest, GradesDarkenedAndTintedPicturesWorse) {
  REQUIRE_PHOTOGRAPHS();
  int worse[2] = {};
  int couldBeWorse[2] = {};
  for (const LabelledPicture& photograph : Photographs()) {
    const Portrait portrait(photograph);
    const Grades original = GradesOf(portrait, photograph.picture);
    const Grades darkened = GradesOf(portrait, Apply(kDarkened, photograph.picture));
    // Only a grade above 1 can fall, so a picture already graded 1 counts neither for nor against
    // the result.
    couldBeWorse[0] += original.exposure > 1;
    worse[0] += darkened.exposure < original.exposure;
    for (const Variant& tint : {kWarm, kCold}) {
      const Grades tinted = GradesOf(portrait, Apply(tint, photograph.picture));
      couldBeWorse[1] += original.whiteBalance > 1;
      worse[1] += tinted.whiteBalance < original.whiteBalance;
    }
  }
  // Three quarters in whole numbers: of 8 grades that could fall, 6 must (24 >= 24), while 5 are
  // too few (20 < 24). Index 0 is exposure and index 1 white balance, which gets two tries per
  // photograph.
  for (int i = 0; i < 2; ++i) EXPECT_GE(4 * worse[i], 3 * couldBeWorse[i]) << i;
}

TEST(ExposureRequest, TakesATintBackTowardTheOriginalMoreAtHigherStrengths) {
  REQUIRE_PHOTOGRAPHS();
  for (const LabelledPicture& photograph : Photographs()) {
    const Portrait portrait(photograph);
    const Rect face = portrait.faces()[0].rect;
    for (const Variant& tint : {kWarm, kCold}) {
      const Picture tinted = Apply(tint, photograph.picture);
      double distance = CastDistance(tinted, photograph.picture, face);
      for (const int strength : {85, 170, 255}) {
        // Every strength starts from the same tinted picture, not from the previous result, and
        // exposure is switched off so that only white balance acts.
        const Picture corrected = Preprocessed(portrait, tinted, {0, strength});
        const double closer = CastDistance(corrected, photograph.picture, face);
        EXPECT_LT(closer, distance)
            << photograph.faces[0].file << ' ' << tint.name << ' ' << strength;
        // The next strength has to beat this one. The first, 85, had to beat the uncorrected tint.
        distance = closer;
      }
    }
  }
}

TEST(ExposureRequest, SurvivesEachFailedAllocation) {
  const Frame original(Picture(96, 96, {150, 110, 90}));
  const EngineFace face = {.id = 1, .rect = {16, 16, 64, 64}};
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    Engine* engine = nullptr;
    // Making the engine allocates too, so it can be what fails; there is then no engine to
    // destroy.
    if (const int32_t created = ZelEngineCreate2(&heap, &engine); created != STATUS_OK) {
      return FromCode(created);
    }
    Frame frame = original;
    const PreprocessConfig config = {255, 255};
    Grades grades;
    int32_t status = ZelPreprocess(engine, frame.image(), &face, 1, &config);
    // Grading runs only after a successful preprocess, so the status returned is that of the first
    // failure.
    if (status == STATUS_OK) {
      status = ZelComputeExposureAndWBGrades(engine, frame.image(), &face, 1, &grades.exposure,
                                             &grades.whiteBalance);
    }
    ZelDestroy(engine);
    return FromCode(status);
  });
}

TEST(ExposureRequest, ChecksItsArgumentsAndLeavesTheConfigurationAlone) {
  const Portrait portrait({Picture(64, 64, {200, 160, 140})});
  Engine* engine = portrait.engine();
  // A reference, so the checks below read the flags as they are at that moment.
  const uint32_t& flags = static_cast<EngineObject*>(engine)->operationFlags;
  Frame frame = portrait.original();
  // The face ends at column 56 and fits this frame too, so the width of 63 is all that can refuse
  // it.
  Frame narrow(Picture(63, 64, {200, 160, 140}));
  EngineFace face = {.id = 1, .rect = {8, 8, 48, 48}};
  const PreprocessConfig config = {200, 255};
  // 7 is neither a grade nor 0, so the checks can tell an output left alone from one that was
  // cleared.
  Grades grades = {7, 7};
  EXPECT_EQ(ZelPreprocess(engine, nullptr, &face, 1, &config), -4);
  EXPECT_EQ(ZelPreprocess(engine, frame.image(), nullptr, 0, &config), -4);
  EXPECT_EQ(ZelPreprocess(engine, frame.image(), &face, -1, &config), -4);
  EXPECT_EQ(ZelPreprocess(engine, frame.image(), &face, 1, nullptr), -4);
  EXPECT_EQ(ZelPreprocess(engine, narrow.image(), &face, 1, &config), -4);
  EXPECT_EQ(ZelComputeExposureAndWBGrades(engine, narrow.image(), &face, 1, &grades.exposure,
                                          &grades.whiteBalance),
            -4);
  EXPECT_EQ(ZelComputeExposureAndWBGrades(engine, frame.image(), &face, 1, nullptr, nullptr), -4);
  EXPECT_EQ(grades.exposure, 7) << "no grade is written after an argument error";
  EXPECT_EQ(flags, 0u);

  // The code is the same -4, but this refusal comes later than those above: the exposure grade
  // drops from 7 to 0 and both operations leave their bits.
  EXPECT_EQ(ZelPreprocess(engine, frame.image(), &face, 0, &config), -4) << "no face";
  EXPECT_EQ(ZelComputeExposureAndWBGrades(engine, frame.image(), &face, 0, &grades.exposure,
                                          &grades.whiteBalance),
            -4);
  EXPECT_EQ(grades.exposure, 0) << "the beautifier's refusal leaves 0";
  EXPECT_EQ(flags, kRanPreprocess | kRanComputeGrades);

  EXPECT_EQ(ZelPreprocess(engine, frame.image(), &face, 1, &config), 0);
  EXPECT_EQ(config.whiteBalanceStrength, 255);
  EXPECT_EQ(ZelComputeExposureAndWBGrades(engine, frame.image(), &face, 1, &grades.exposure,
                                          &grades.whiteBalance),
            0);
  EXPECT_TRUE(grades.exposure >= 1 && grades.exposure <= 5);
  EXPECT_TRUE(grades.whiteBalance >= 1 && grades.whiteBalance <= 5);
}

}  // namespace
}  // namespace mirel
