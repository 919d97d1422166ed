// The three ways into the fit on real faces, light and dark, and tracking over frames.
#include <cmath>
#include <memory>

#include "landmarks/stabiliser.h"
#include "support/canvas.h"
#include "support/portrait.h"
#include "tests/testing.h"
#include "tools/landmarks/landmark_faces.h"

namespace mirel::landmarks {
namespace {

using support::LabelledFace;
using tools::Start;

using DetectorPtr = std::unique_ptr<LandmarkDetector, LandmarkDetectorDeleter>;

// Light to dark skin, neutral and smiling.
constexpr const char* kStudioFaces[] = {"001-smiling", "004-neutral", "025-smiling",
                                        "030-smiling", "042-neutral", "008-smiling"};

TEST(LandmarkPaths, PlaceTheEyesAndLipsOfStudioFaces) {
  REQUIRE_PHOTOGRAPHS();
  struct Path {
    Start start;
    double maxError;  // Of the eye and outer lip points, over the eye distance.
  };
  for (const char* name : kStudioFaces) {
    const tools::GreyFace face = tools::LoadGreyFace(
        support::FacesIn(std::string("studio/") + name, support::Split::kVal).at(0));
    // The more the record gives, the tighter the limit: with the eyes 100 pixels apart, 3 pixels
    // when the mouth is known and 3.5 otherwise.
    for (const Path path :
         {Path{Start::kEyesAndMouth, 0.03}, {Start::kEyes, 0.035}, {Start::kBox, 0.035}}) {
      const tools::LandmarkResult result =
          tools::DetectOne(*face.grey.image(), tools::RecordOf(face.label, path.start));
      ASSERT_EQ(result.status, Status::kOk) << name;
      EXPECT_LT(tools::PointError(result.points, face.label, tools::EyeAndLipPoints()),
                path.maxError)
          << name << " started by " << static_cast<int>(path.start);
      EXPECT_NEAR(result.roll, face.label.roll, 3) << name;
    }
    // Slow builds stop after the first face, which has by then gone through all three starts.
    if (test::kSlowBuild) break;
  }
}

TEST(LandmarkPaths, ReportTooSmallFacesButStillPlaceThem) {
  REQUIRE_PHOTOGRAPHS();
  // At 6 per cent of its size the face is too small to be relied on. The status says so, but the
  // points are still given, and the limit is a loose quarter of the eye distance.
  const support::LabelledPicture small = support::LoadStudio("005-neutral").Transformed(0.06);
  const LabelledFace& label = small.faces.at(0);
  const support::Frame grey(small.picture, FORMAT_GRAY8);
  const tools::LandmarkResult result =
      tools::DetectOne(*grey.image(), tools::RecordOf(label, Start::kEyesAndMouth));
  EXPECT_EQ(result.status, kUnreliableFace);
  EXPECT_LT(tools::PointError(result.points, label, tools::EyeAndLipPoints()), 0.25);
}

// Frames of a studio face that moves by `step` pixels to the right from one to the next.
class Tracking : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PHOTOGRAPHS();
    source_ = support::LoadStudio("025-neutral").Transformed(0.5);
    const LandmarkCreateParams params = {.flags = LandmarkCreateParams::kTracking};
    LandmarkDetector* created = nullptr;
    ASSERT_EQ(GetLandmarkEntryTable().createDetector(&heap_, &params, &created), Status::kOk);
    detector_.reset(created);
  }

  // The points of the frame in which the face has moved by `shift`.
  std::vector<Point> Track(double shift) {
    // One transform moves both the picture and the label, so the record stays on the face. The
    // output keeps the source's size, and the face moves within a fixed frame.
    const support::Similarity move = {{0, 0}, {shift, 0}};
    const support::Frame frame(
        support::Warp(source_.picture, move, source_.picture.width, source_.picture.height),
        FORMAT_GRAY8);
    const LandmarkFaceRecord record =
        tools::RecordOf(source_.faces[0].Transformed(move), Start::kEyesAndMouth);
    // Adding a face after a detection closes the previous frame. Each call of `Track` is thus one
    // frame, and its face is at index 0.
    EXPECT_EQ(detector_->ops->addFace(detector_.get(), &record), Status::kOk);
    EXPECT_EQ(detector_->ops->detectLandmarks(detector_.get(), frame.image()), Status::kOk);
    const Point* points = nullptr;
    EXPECT_EQ(detector_->ops->getLandmarks(detector_.get(), 0, &points, nullptr), Status::kOk);
    // Returns a copy, since the detector's own points change with the next frame.
    return {points, points + kPointCount};
  }

  // Mean x and y of the eye and lip points.
  static support::Vec2 Middle(const std::vector<Point>& points) {
    // Averaging evens out the jitter of single points, so what remains is the movement of the face
    // as a whole.
    support::Vec2 sum;
    for (const int i : tools::EyeAndLipPoints()) sum = sum + support::ToVec2(points[i]);
    return sum * (1.0 / tools::EyeAndLipPoints().size());
  }

  support::LabelledPicture source_;
  support::TestHeap heap_;
  DetectorPtr detector_;
};

TEST_F(Tracking, HoldsAStillFaceWithoutJitter) {
  const std::vector<Point> first = Track(0);
  // Equality is exact: the same picture must give the very same points, not merely close ones.
  for (int frame = 1; frame < 4; ++frame) EXPECT_EQ(Track(0), first) << "frame " << frame;
  // Without its history the face is fitted as in the first frame, so the same points must come
  // out.
  detector_->ops->resetTracking(detector_.get());
  EXPECT_EQ(Track(0), first) << "after a reset the face starts afresh";
}

TEST_F(Tracking, FollowsASlowlyMovingFaceWithoutDrift) {
  const support::Vec2 start = Middle(Track(0));
  constexpr int kFrames = 12;
  constexpr double kStep = 2;
  double lastX = start.x;
  // Twelve steps of 2 pixels make 24 in all. Each frame may fall back by half a pixel at most, and
  // the total may miss by 3 per cent of the eye distance.
  for (int frame = 1; frame <= kFrames; ++frame) {
    const support::Vec2 middle = Middle(Track(frame * kStep));
    EXPECT_GE(middle.x, lastX - 0.5) << "frame " << frame << " went back";
    lastX = middle.x;
  }
  const double eyes = source_.faces[0].EyeDistance();
  EXPECT_NEAR(lastX - start.x, kFrames * kStep, 0.03 * eyes);
  // One more frame at the last position: the face has moved only sideways, so its height must be
  // that of the start.
  const std::vector<Point> still = Track(kFrames * kStep);
  EXPECT_NEAR(Middle(still).y, start.y, 0.03 * eyes);
}

TEST(Stabiliser, RestoresTheLastShapeOfALostFaceAndHoldsSmallTremors) {
  Shape previous;
  // Spreads the points out, in Q10: point 8 lies at (124, 201).
  for (int i = 0; i < kPointCount; ++i) previous[i] = {(100 + 3 * i) << 10, (200 + i % 7) << 10};
  TrackingBlock fit = {};
  // All points at pixel 1024, far from the previous shape, so that a restored shape cannot be
  // mistaken for the fitted one.
  for (Point& point : fit.shape) point = {1 << 20, 1 << 20};
  // Both a score of zero and one just past `kLostScore` mean that the face is lost.
  for (const int32_t score : {0, kLostScore + 1}) {
    fit.score = score;
    StabiliseTrackedShape(fit, previous, 640);
    EXPECT_EQ(fit.shape, previous) << "score " << score;
  }

  fit.score = kGoodScore;
  fit.shape = previous;
  // 300 / 1024 is about 0.29 pixels, small enough to be taken for a tremor: the previous shape
  // comes back exactly.
  for (Point& point : fit.shape) point.x += 300;  // A third of a pixel, everywhere.
  StabiliseTrackedShape(fit, previous, 640);
  EXPECT_EQ(fit.shape, previous);

  // The shape equals `previous` again here, so this is a clean shift of 20 pixels. A movement that
  // large passes through whole, with no pull toward the last frame.
  for (Point& point : fit.shape) point.x += 20 << 10;  // Twenty pixels.
  const Shape moved = fit.shape;
  StabiliseTrackedShape(fit, previous, 640);
  EXPECT_EQ(fit.shape, moved);
}

}  // namespace
}  // namespace mirel::landmarks
