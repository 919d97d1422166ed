// The start shape and the stage patches of a face rolled in the image.
#include <cmath>

#include "image/image.h"
#include "landmarks/face_fitter.h"
#include "landmarks/init_shape.h"
#include "landmarks/patch.h"
#include "support/digest.h"
#include "tests/landmarks/texture.h"
#include "tests/testing.h"

namespace mirel::landmarks {
namespace {

constexpr double kPi = 3.14159265358979;

// A face whose mouth lies much farther below its eyes than the mean shape's, so that a start that
// only scales along the image's axes is out of shape when turned.
struct TestFace {
  Point middle;
  double eyeDistance;
};
constexpr TestFace kLarge = {{2000, 2000}, 800};  // Whole pixels barely turn or scale it.
constexpr TestFace kSmall = {{400, 400}, 80};

Point Turned(Point middle, double x, double y, double degrees) {
  const double radians = degrees * kPi / 180;
  return {
      static_cast<int32_t>(std::lround(middle.x + x * std::cos(radians) - y * std::sin(radians))),
      static_cast<int32_t>(std::lround(middle.y + x * std::sin(radians) + y * std::cos(radians)))};
}

// Its eyes and mouth, turned clockwise about its middle.
Face StartedFace(const TestFace& test, double degrees) {
  const double half = test.eyeDistance / 2;
  Face face;
  face.record = {.box = {test.middle.x - 100, test.middle.y - 100, 200, 200},
                 .firstEye = Turned(test.middle, -half, -0.55 * test.eyeDistance, degrees),
                 .secondEye = Turned(test.middle, half, -0.55 * test.eyeDistance, degrees),
                 .id = 1,
                 .mouth = Turned(test.middle, 0, 0.75 * test.eyeDistance, degrees)};
  InitShape(face, kBuiltInModel.stage1.meanShape, false);
  return face;
}

// In pixels, of Q10 points.
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) / kOneQ10; }

// The worst distance of the points of the second shape, turned back, to those of the first.
double WorstDistance(const Shape& upright, const Shape& rolled, Point middle, double degrees) {
  double worst = 0;
  for (int i = 0; i < kPointCount; ++i) {
    const Point back = Turned({middle.x << 10, middle.y << 10}, rolled[i].x - (middle.x << 10),
                              rolled[i].y - (middle.y << 10), -degrees);
    worst = std::max(worst, Distance(back, upright[i]));
  }
  return worst;
}

constexpr double kRolls[] = {-45, -30, -15, 15, 30, 45, 60, 170};

TEST(InitShape, TurnsTheUprightStartWithTheEyeLine) {
  const Face upright = StartedFace(kLarge, 0);
  for (const double roll : kRolls) {
    const Face rolled = StartedFace(kLarge, roll);
    // Half a per cent of the eye distance, for the whole pixels of the turned eyes and mouth.
    EXPECT_LT(WorstDistance(upright.fit->shape, rolled.fit->shape, kLarge.middle, roll), 4)
        << roll << " degrees";
  }
}

TEST(MapShapeToPatch, LaysARolledFaceWhereTheUprightOneLies) {
  for (int level = 1; level <= kStageCount; ++level) {
    const PatchFrame frame = kBuiltInModel.frame(level);
    const auto upright = MapShapeToPatch(StartedFace(kLarge, 0), frame);
    ASSERT_TRUE(upright);
    for (const double roll : kRolls) {
      const auto rolled = MapShapeToPatch(StartedFace(kLarge, roll), frame);
      ASSERT_TRUE(rolled) << roll;
      double worst = 0;
      for (int i = 0; i < kPointCount; ++i) {
        worst = std::max(worst, Distance(rolled->shape[i], upright->shape[i]));
      }
      EXPECT_LT(worst, 0.5) << "stage " << level << ", " << roll << " degrees";
    }
  }
}

TEST(WarpFacePatch, FillsThePatchOfARolledFaceFromTheImage) {
  const support::Frame grey(support::Picture(800, 800, {90, 90, 90}), FORMAT_GRAY8);
  const ConstGrayView image = PlaneOf(*grey.image(), 0);
  for (const double roll : kRolls) {
    const auto mapped = MapShapeToPatch(StartedFace(kSmall, roll), kBuiltInModel.frame(1));
    ASSERT_TRUE(mapped);
    GrayImage patch;
    ASSERT_EQ(WarpFacePatch(DefaultHeap(), image, mapped->transform, patch), Status::kOk);
    int black = 0;
    for (int y = 0; y < patch.height; ++y) black += std::ranges::count(patch.span(y), 0);
    EXPECT_EQ(black, 0) << roll << " degrees";
  }
}

// The patches as they were when the whole grown region was shrunk: rolled faces, faces that
// reach beyond the image, quarter turns, and regions shrunk at both precisions.
TEST(WarpFacePatch, GivesThePatchesOfTheWholeShrunkRegion) {
  struct Case {
    TestFace face;
    double roll;
    int level;
    uint64_t digest;
  };
  constexpr Case kCases[] = {
      {{{700, 600}, 120}, 0, 1, 0x4641164a4827694b},
      {{{700, 600}, 120}, 0, 4, 0x5bbe6e4116b3cb22},
      {{{700, 600}, 120}, 40, 1, 0x6316cddedb5fa104},
      {{{700, 600}, 120}, -40, 2, 0xbc86b6e66c451580},
      {{{700, 600}, 120}, 40, 3, 0x063c48131f206c5e},
      {{{700, 600}, 120}, -30, 4, 0x31ffb88484c817b6},
      {{{700, 600}, 120}, 60, 2, 0x7db78d53a66253a8},
      {{{700, 600}, 120}, 100, 3, 0x71bdd2a330bfb430},
      {{{700, 600}, 120}, 170, 1, 0x09e290dbc0e049f6},
      {{{700, 600}, 120}, -120, 4, 0x3bcb5a56179cc9e8},
      {{{90, 80}, 100}, 25, 1, 0xd16e1e8a25a8405d},
      {{{1320, 1120}, 100}, -35, 3, 0xc852513018a720ac},
      {{{60, 1100}, 70}, 135, 2, 0x3d25b7bb51bad806},
      {{{700, 600}, 600}, 20, 1, 0x050b0171131a3f1b},
      {{{700, 600}, 600}, -50, 2, 0x555b339ec67772e8},
  };
  const GrayImage image = Texture({1400, 1200});
  for (const Case& c : kCases) {
    const auto mapped = MapShapeToPatch(StartedFace(c.face, c.roll), kBuiltInModel.frame(c.level));
    ASSERT_TRUE(mapped);
    GrayImage patch;
    ASSERT_EQ(WarpFacePatch(DefaultHeap(), image, mapped->transform, patch), Status::kOk);
    support::Digest digest;
    for (int y = 0; y < patch.height; ++y) digest.Add(patch.span(y));
    EXPECT_EQ(digest.value(), c.digest)
        << "stage " << c.level << ", " << c.roll << " degrees, face at " << c.face.middle;
  }
}

}  // namespace
}  // namespace mirel::landmarks
