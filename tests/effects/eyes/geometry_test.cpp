// The mesh points of an eye, and the magnification of a disc, to the pixel.
#include <array>

#include "effects/eyes/eye_geometry.h"
#include "effects/eyes/magnify.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(EyeGeometry, SamplesASplineEvenlyWithoutItsEnds) {
  const std::array<Point, 4> line = {{{0, 0}, {30, 0}, {60, 0}, {90, 0}}};
  std::array<Point, 2> two;
  SampleSplineEvenly(line, two);
  EXPECT_EQ(two, (std::array<Point, 2>{{{30, 0}, {60, 0}}}));
  // The doubled ends bend the first and last chords a little.
  std::array<Point, 3> three;
  SampleSplineEvenly(line, three);
  EXPECT_EQ(three, (std::array<Point, 3>{{{22, 0}, {45, 0}, {68, 0}}}));
}

TEST(EyeGeometry, PlacesTheGridRoundALevelEyeAndOnATemplate) {
  const EyeMesh& mesh = kLineMeshes[0];
  PointArray points = {};
  points[15] = {100, 100};
  points[12] = {200, 100};
  points[16] = {130, 80};
  points[17] = {170, 80};
  points[14] = {130, 110};
  points[13] = {170, 110};
  ASSERT_TRUE(ComputeEyeMakeupGeometry(mesh, points.data()));
  EXPECT_EQ(points[120], (Point{77, 100}));
  EXPECT_EQ(points[112], (Point{77, 42}));
  EXPECT_EQ(points[121], (Point{77, 135}));
  EXPECT_EQ(points[119], (Point{200, 42}));
  EXPECT_EQ(points[128], (Point{200, 135}));

  const PointArray onTemplate = BuildEyeTemplateGrid(mesh, {415, 310});
  EXPECT_EQ(onTemplate[113], (Point{59, 0}));
  EXPECT_EQ(onTemplate[118], (Point{355, 0}));
  EXPECT_EQ(onTemplate[120], (Point{0, 155}));
  EXPECT_EQ(onTemplate[128], (Point{414, 309}));
  EXPECT_EQ(BuildEyeTemplateGrid(kLineMeshes[1], {415, 310})[170], (Point{414, 155}));

  // Corners that coincide leave the array as it was.
  points[12] = points[15];
  const PointArray before = points;
  EXPECT_FALSE(ComputeEyeMakeupGeometry(mesh, points.data()));
  EXPECT_EQ(points, before);
}

// On a ramp of 4 a column, at level 255, an iris of radius 7 gives a disc of radius 22. The pixel
// 11 columns right of the centre takes the value 9.15 columns right of it, and the one 5 columns
// right that of 3.81; the rim keeps its own.
TEST(EyeMagnification, TakesEachPixelFromNearerTheCentreInEveryFormat) {
  constexpr int kSide = 64;
  for (const ImageFormat format :
       {FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P, FORMAT_NV12, FORMAT_YUV444P}) {
    SCOPED_TRACE(support::FormatName(format));
    support::Picture ramp(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) ramp.at(x, y) = {0, 0, 0};
    }
    support::Frame frame(ramp, format);
    EngineImage& image = *frame.image();
    // Luma alone, so that every format holds the same values.
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const int step = IsPacked422(format) ? 2 : 1;
        const int offset = format == FORMAT_UYVY ? 1 : 0;
        image.planes[0].data[y * image.planes[0].stride + x * step + offset] =
            static_cast<uint8_t>(4 * x);
      }
    }
    const IrisCircle iris = {{31, 32}, 7};  // The disc's centre becomes column 32.
    ASSERT_EQ(CheckEyeDiscInImage(iris, {kSide, kSide}, 255), Status::kOk);
    ASSERT_EQ(MagnifyEye(DefaultHeap(), image, iris, 255), Status::kOk);
    EXPECT_EQ(frame.luma(32 + 11, 32), 4 * 32 + 37);
    EXPECT_EQ(frame.luma(32 + 5, 32), 4 * 32 + 15);
    EXPECT_EQ(frame.luma(32 - 11, 32), 4 * 32 - 37);
    EXPECT_EQ(frame.luma(32 + 22, 32), 4 * 54);
    EXPECT_EQ(frame.luma(32, 32), 4 * 32);
    EXPECT_EQ(frame.luma(32 + 23, 32), 4 * 55);
  }
  EXPECT_EQ(CheckEyeDiscInImage({{31, 32}, 7}, {54, 64}, 255), Status::kFailed);
}

}  // namespace
}  // namespace mirel
