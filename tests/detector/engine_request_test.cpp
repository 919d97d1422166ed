// The engine's face detection request: its checks, its copy, and the faces it hands out.
#include <cmath>
#include <vector>

#include "base/trig.h"
#include "engine/engine.h"
#include "mirel/engine.h"
#include "state/beautifier.h"
#include "support/canvas.h"
#include "support/frame.h"
#include "tests/testing.h"

namespace mirel {
namespace {

class DetectionRequest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZelEngineCreate2(&heap_, &engine_), STATUS_OK); }
  void TearDown() override { ZelDestroy(engine_); }

  // Reads the internal object behind the public handle. The cast holds because engine_ comes from
  // ZelEngineCreate2.
  uint32_t flags() const { return static_cast<EngineObject*>(engine_)->operationFlags; }

  support::TestHeap heap_;
  Engine* engine_ = nullptr;
};

// A pattern with no face in it. The first channel stays within 20 to 219, so none of the casts
// wraps: at (10, 5) it is 425 % 200 + 20 = 45, and the pixel is {45, 210, 22}.
support::Picture Textured(int width, int height) {
  support::Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>((x * 37 + y * 11) % 200 + 20);
      picture.at(x, y) = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)};
    }
  }
  return picture;
}

TEST_F(DetectionRequest, ChecksItsArgumentsBeforeItCountsAsRun) {
  // One row short of 64. The 64 x 64 frame passes the same check, so the limit lies between them.
  support::Frame small(Textured(80, 63));
  support::Frame square(Textured(64, 64));
  EngineFace* faces = nullptr;
  int32_t count = 0;
  EXPECT_EQ(ZelDetectFaces(engine_, nullptr, &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), nullptr, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), &faces, nullptr), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, small.image(), &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(nullptr, square.image(), &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(flags() & kRanDetectFaces, 0u);

  // Must come after the refused calls, because it sets the flag that they have to leave clear.
  // Finding no face is a finished run with its own status, a null set and a count of 0.
  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), &faces, &count), STATUS_NOT_APPLICABLE);
  EXPECT_EQ(flags() & kRanDetectFaces, uint32_t{kRanDetectFaces});
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(DetectionRequest, RefusesTheFormatsThatTheDetectorLacks) {
  // Large enough to pass the size check, so the refusal can only come from the format.
  const support::Picture picture = Textured(640, 480);
  for (const ImageFormat format : {FORMAT_YUV422SP, FORMAT_YUV444P, FORMAT_YVYU}) {
    support::Frame frame(picture, format);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    EXPECT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), STATUS_BAD_ARGUMENT)
        << support::FormatName(format);
    EXPECT_EQ(faces, nullptr);
  }
}

// The face of the sample portrait, as the classifier's tests give it.
constexpr Rect kSampleFace = {168, 138, 192, 192};
constexpr Point kSampleEyes[2] = {{221, 190}, {305, 187}};

double DistanceOf(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(DetectionRequest, FindsThePortraitWithItsEyesInEveryFormat) {
  const support::Picture picture = support::LoadSamplePortrait();
  const double eyeDistance = DistanceOf(kSampleEyes[0], kSampleEyes[1]);
  // Reduced to 273 x 320 for the detector.
  for (const ImageFormat format :
       {FORMAT_YUYV, FORMAT_UYVY, FORMAT_NV12, FORMAT_NV21, FORMAT_YUV420P, FORMAT_YUV422P,
        FORMAT_GRAY8, FORMAT_RGB24, FORMAT_RGB32_V4}) {
    // Padding makes the stride differ from the row's own bytes, so code that mixes up the two
    // reads a slanted picture.
    support::Frame frame(picture, format, /*padding=*/3);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    ASSERT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), STATUS_OK)
        << support::FormatName(format);
    // Stops the test before faces[0] is read from an empty set.
    ASSERT_GE(count, 1) << support::FormatName(format);
    // Full-range luma darkens the jacket enough to brighten the frame and to forgive more: RGB
    // may find more, but the largest face is the portrait's.
    const bool rgb = format == FORMAT_RGB24 || format == FORMAT_RGB32_V4;
    if (!rgb) {
      EXPECT_EQ(count, 1) << support::FormatName(format);
    }
    const EngineFace& face = faces[0];
    EXPECT_EQ(face.view, 0);
    EXPECT_LE(std::abs(face.angle), 10);
    EXPECT_LE(DistanceOf(Centre(face.rect), Centre(kSampleFace)), 0.1 * kSampleFace.width);
    EXPECT_GE(face.rect.width, 0.75 * kSampleFace.width);
    EXPECT_LE(face.rect.width, 1.35 * kSampleFace.width);
    EXPECT_LE(DistanceOf(face.leftEye, kSampleEyes[0]), 0.15 * eyeDistance);
    EXPECT_LE(DistanceOf(face.rightEye, kSampleEyes[1]), 0.15 * eyeDistance);
    EXPECT_GT(face.mouth.y, face.leftEye.y);  // Estimated below the eyes.
    EXPECT_EQ(face.points, nullptr);
    EXPECT_EQ(face.faceFeatures, 0u);
    // The set belongs to the caller, so each pass gives it back before the next call overwrites
    // the pointer.
    ZelDestroyFaceSet(engine_, faces, count);
  }
}

TEST_F(DetectionRequest, ReadsTheChromaOfAnOddWidthWithItsOwnStride) {
  // 271 pixels wide: copied at full size, with chroma rows one byte shorter than the luma rows.
  const double factor = 271.0 / 512;
  const support::Picture picture = support::Scale(support::LoadSamplePortrait(), factor);
  // The test means nothing at an even width, so a change of the sample's size must stop it here.
  ASSERT_EQ(picture.width % 2, 1);
  for (const ImageFormat format : {FORMAT_NV21, FORMAT_NV12, FORMAT_YUV422P, FORMAT_YUV420P}) {
    support::Frame frame(picture, format);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    ASSERT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), STATUS_OK)
        << support::FormatName(format);
    EXPECT_EQ(count, 1) << support::FormatName(format);
    // The centre (264, 234) times 271 / 512 is (139.7, 123.9), cut to (139, 123). The tolerance
    // shrinks by the same factor, to about 10 pixels.
    const Point expected = {int(Centre(kSampleFace).x * factor),
                            int(Centre(kSampleFace).y * factor)};
    EXPECT_LE(DistanceOf(Centre(faces[0].rect), expected), 0.1 * kSampleFace.width * factor)
        << support::FormatName(format);
    ZelDestroyFaceSet(engine_, faces, count);
  }
}

TEST_F(DetectionRequest, FindsTheTurnedPortraitWithItsAngleAndEyes) {
  const support::Picture picture = support::LoadSamplePortrait();
  const support::Vec2 centre = {picture.width / 2.0, picture.height / 2.0};
  const double eyeDistance = DistanceOf(kSampleEyes[0], kSampleEyes[1]);
  for (const int degrees : {30, -45, 90, -135, 180}) {
    const support::Similarity turn = {centre, centre, 1, double(degrees)};
    support::Frame frame(support::Warp(picture, turn, picture.width, picture.height));
    EngineFace* faces = nullptr;
    int32_t count = 0;
    ASSERT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), STATUS_OK) << degrees;
    const EngineFace& face = faces[0];
    // The difference is normalised because angles wrap: -178 found for 180 differs by -358, which
    // is really 2.
    EXPECT_LE(std::abs(NormalizeDegrees(face.angle - degrees)), 10) << degrees;
    // Moves the known eyes by the same turn as the picture. Left and right belong to the face, not
    // to the image: at 180 degrees the left eye lies to the right of the other.
    const auto turned = [&](Point p) { return support::Round(turn({double(p.x), double(p.y)})); };
    EXPECT_LE(DistanceOf(face.leftEye, turned(kSampleEyes[0])), 0.15 * eyeDistance) << degrees;
    EXPECT_LE(DistanceOf(face.rightEye, turned(kSampleEyes[1])), 0.15 * eyeDistance) << degrees;
    ZelDestroyFaceSet(engine_, faces, count);
  }
}

// The portrait beside a smaller copy of itself, on a canvas wider than 320 pixels.
support::Picture TwoPortraits(int smallWidth) {
  const support::Picture large = support::LoadSamplePortrait();
  support::Picture both(large.width + smallWidth + 40, large.height, {40, 60, 90});
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) both.at(smallWidth + 40 + x, y) = large.at(x, y);
  }
  const int smallHeight = large.height * smallWidth / large.width;
  for (int y = 0; y < smallHeight; ++y) {
    for (int x = 0; x < smallWidth; ++x) {
      // Takes the nearest source pixel. Both axes use the ratio of the widths, which keeps the
      // proportions.
      both.at(x, 100 + y) = large.at(x * large.width / smallWidth, y * large.width / smallWidth);
    }
  }
  return both;
}

TEST_F(DetectionRequest, SortsFacesByAreaAndKeepsThemInsideTheImage) {
  support::Frame frame(TwoPortraits(340), FORMAT_YUYV);
  EngineFace* faces = nullptr;
  int32_t count = 0;
  ASSERT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), STATUS_OK);
  ASSERT_EQ(count, 2);
  // The larger face lies on the right, so an order from left to right would fail here.
  EXPECT_GT(Area(faces[0].rect), Area(faces[1].rect));
  EXPECT_GT(faces[0].rect.x, 380);  // The large one, right of the small copy.
  EXPECT_NE(faces[0].id, faces[1].id);
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(IsRectInside(faces[i].rect, {frame.width(), frame.height()})) << faces[i].rect;
  }
  ZelDestroyFaceSet(engine_, faces, count);
}

// Detects with the n-th allocation refused (none for -1); the allocations that it made.
int DetectRefusing(const support::Frame& frame, int n) {
  support::TestHeap heap;
  Engine* engine = nullptr;
  EXPECT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
  // Taken after the creation, so the engine's own blocks and requests are not charged to the
  // detection.
  const size_t blocks = heap.liveBlocks();
  const int requests = heap.requests();
  // Here n counts from this call on and not from the creation of the engine; otherwise a small n
  // would already be past and nothing would be refused.
  if (n >= 0) heap.FailAt(n);
  EngineFace* faces = nullptr;
  int32_t count = 0;
  const int32_t status = ZelDetectFaces(engine, frame.image(), &faces, &count);
  const bool refused = heap.refusals() > 0;
  // A run in which allocation n never came up would prove nothing, so it counts as a failure.
  EXPECT_EQ(refused, n >= 0) << n;
  // A refused histogram costs accuracy, not the call.
  EXPECT_TRUE(status == STATUS_OK || (refused && status == STATUS_OUT_OF_MEMORY))
      << n << ": " << status;
  // Also runs after a failed call, when the set may be null and the count 0.
  ZelDestroyFaceSet(engine, faces, count);
  // Compared while the engine still lives, so a block that the detection left hanging on the
  // engine shows up too.
  EXPECT_EQ(heap.liveBlocks(), blocks) << n;
  ZelDestroy(engine);
  return heap.requests() - requests;
}

TEST(DetectionRequestMemory, SurvivesEachFailedAllocation) {
  // Every one of the first and the last allocations, and a sample of those between.
  const support::Frame frame(support::Scale(support::LoadSamplePortrait(), 0.5), FORMAT_NV21);
  // The run without refusals gives the number of allocations, and the loop relies on the later
  // runs asking for the same ones up to the refusal.
  const int total = DetectRefusing(frame, -1);
  const int sample = test::kSlowBuild ? 61 : 17;
  for (int n = 0; n < total; ++n) {
    // With a total of 500 and a step of 17 this runs 0 to 47, then 51, 68 and so on to 476, then
    // 492 to 499.
    if (n < 48 || n >= total - 8 || n % sample == 0) DetectRefusing(frame, n);
  }
}

}  // namespace
}  // namespace mirel
