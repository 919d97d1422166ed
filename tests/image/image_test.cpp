/*
 * Checks the image records and the rectangle arithmetic round them against values worked out by
 * hand or read back from a test frame. The frames hold a colour gradient, so a sample taken from a
 * wrong column or row shows up as a wrong value. Allocation is checked by counting the live bytes
 * of a test heap, and duplication also by letting allocations fail. The geometry tests need no
 * pixels: they pass rectangles and compare the resulting points, sizes and angles.
 */
#include "image/image.h"

#include "image/channel.h"
#include "image/face_geometry.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;

support::Picture Gradient(int width, int height) {
  support::Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    // Red wraps round from x = 9 and green from y = 7, so wider or higher pictures would repeat
    // colours; the tests stay at 8 by 5 or below.
    for (int x = 0; x < width; ++x) picture.at(x, y) = {uint8_t(30 * x), uint8_t(40 * y), 90};
  }
  return picture;
}

TEST(Image, PlanesHaveNoPaddingAndRoundHalvesDown) {
  support::TestHeap heap;
  Image image;
  // Half of 7 by 5 becomes 3 by 2, so the three planes take 35 + 6 + 6 = 47 bytes.
  ASSERT_EQ(AllocImageByFormat(heap, {7, 5}, FORMAT_YUV420P, image), Status::kOk);
  EXPECT_EQ(image.planes[2].stride, 3);
  EXPECT_EQ(heap.liveBytes(), 7u * 5 + 2 * 3 * 2);

  // A refused call must leave the record as it was: the width is still 7 after both.
  EXPECT_EQ(AllocImageByFormat(heap, {8, 4}, FORMAT_YVYU, image), Status::kBadArgument);
  EXPECT_EQ(AllocGrayImage(heap, {-8, 4}, image), Status::kBadArgument);
  EXPECT_EQ(image.width, 7);

  ASSERT_EQ(AllocImageByFormat(heap, {8, 4}, FORMAT_YUV422SP, image), Status::kOk);
  EXPECT_EQ(image.planes[1].stride, 16);
}

TEST(Image, DuplicatesAndPartsShowTheSamePixelsInEveryYuvFormat) {
  std::vector<ImageFormat> formats = {FORMAT_YUV444, FORMAT_YUV422SP};
  std::ranges::copy(support::kBeautifierFormats, std::back_inserter(formats));
  for (const ImageFormat format : formats) {
    SCOPED_TRACE(support::FormatName(format));
    Frame frame(Gradient(7, 5), format, 1);
    ASSERT_TRUE(IsImageValid(frame.image()));
    test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
      Image copy;
      MIREL_TRY(DuplicateImage(heap, *frame.image(), copy));
      // The part begins at (2, 2), so its pixel (3, 1) is pixel (5, 3) of the whole.
      const EngineImage part = SubImage(copy, {2, 2, 4, 2});
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 7 * 5; ++i) {
          EXPECT_EQ(ChannelOf(copy, Component(c)).ofPixel(i % 7, i / 7),
                    frame.sample(c, i % 7, i / 7));
        }
        EXPECT_EQ(ChannelOf(part, Component(c)).ofPixel(3, 1), frame.sample(c, 5, 3));
      }
      return Status::kOk;
    });
  }
}

TEST(Image, UnsoundRecordsAreInvalid) {
  Frame frame(Gradient(8, 4), FORMAT_YUV420P);
  // Each entry spoils one field of a fresh copy, so no defect can hide behind another. The chroma
  // stride of 3 is one byte short of the 4 that 8 pixels need.
  for (const auto spoil : std::initializer_list<void (*)(EngineImage&)>{
           [](EngineImage& image) { image.format = 0; },
           [](EngineImage& image) { image.height = -4; },
           [](EngineImage& image) { image.height = 32768; },
           [](EngineImage& image) { image.planes[2].data = nullptr; },
           [](EngineImage& image) { image.planes[1].stride = 3; },
           [](EngineImage& image) { image.planes[0].stride = -8; },
           [](EngineImage& image) { image.planes[0].stride = INT32_MAX; }}) {
    EngineImage image = *frame.image();
    spoil(image);
    EXPECT_FALSE(IsImageValid(&image));
  }
}

TEST(Format, GrownRectanglesKeepTheirSizeAtTheTopLeftAndAreAligned) {
  // The left edge would be 5 - 10 = -5; it moves to 0 and the width stays 20 + 10 + 10 = 40.
  EXPECT_EQ(GrowRectEven({5, 5, 20, 20}, {-10, -10, 10, 10}, {100, 100}), (Rect{0, 0, 40, 40}));
  // The third margin goes to the bottom, 2 + 20 + 1 = 23 rows, and the fourth to the right, where
  // the image cuts it. YUYV then needs an even column and width: 3 becomes 2, and the width 96.
  EXPECT_EQ(GrowRectForFormat({5, 5, 20, 20}, {-2, -2, 1, 90}, {100, 100}, FORMAT_YUYV),
            (Rect{2, 3, 96, 23}));
}

TEST(FaceGeometry, RollGoesRoundAllQuadrants) {
  constexpr Rect kEye = {195, 195, 11, 11};
  const std::pair<Point, int> kCases[] = {{{100, 0}, 0},    {{87, 50}, 30},   {{0, 100}, 90},
                                          {{-50, 87}, 120}, {{-100, 0}, 180}, {{-87, -50}, -150},
                                          {{0, -100}, -90}, {{50, -87}, -60}};
  for (const auto& [offset, angle] : kCases) {
    const EyeLine line = EyeDistanceAndRoll(kEye, Translate(kEye, offset), 7);
    EXPECT_EQ(line.angle, angle);
    EXPECT_EQ(line.distance, 100);
  }
  // Coinciding eyes have no direction, so the angle passed as the third argument comes back.
  EXPECT_EQ(EyeDistanceAndRoll(kEye, kEye, 7).angle, 7);
}

TEST(FaceGeometry, TheMouthLiesBelowTheEyes) {
  constexpr Rect kFace = {0, 0, 300, 300};
  constexpr Rect kLeft = {95, 95, 11, 11};
  // The eyes' centres are (100, 100) and (200, 100), and the box is centred 112 below their
  // middle, (150, 100). With a roll of 90 degrees "below" points left: 100 - 112 = -12, which is
  // allowed to be negative.
  const auto upright = FaceBoxFromEyes(kFace, kLeft, Translate(kLeft, {100, 0}), 0);
  EXPECT_EQ(upright->centre, (Point{150, 212}));
  EXPECT_EQ(upright->size, (Size{110, 70}));
  EXPECT_EQ(FaceBoxFromEyes(kFace, kLeft, Translate(kLeft, {0, 100}), 90)->centre,
            (Point{-12, 150}));
  EXPECT_FALSE(FaceBoxFromEyes(kFace, kLeft, {}, 0));
}

TEST(FaceGeometry, EyesMustBeAbsentOrTouchAFaceInsideTheImage) {
  constexpr Size kImage = {100, 100};
  constexpr Rect kFace = {50, 50, 50, 50};
  // The left eye ends at 50, where the face begins, and that counts as touching; one column less
  // does not. The right eye has no width, so it is absent and its negative position does not
  // matter.
  EXPECT_TRUE(CheckRectInImage(kFace, {40, 40, 10, 10}, {-9, -9, 0, 5}, kImage));
  EXPECT_FALSE(CheckRectInImage(kFace, {39, 40, 10, 10}, {}, kImage));
  EXPECT_FALSE(CheckRectInImage(kFace, {}, {95, 60, 10, 10}, kImage));
  EXPECT_FALSE(CheckRectInImage({50, 50, 51, 50}, {}, {}, kImage));
}

}  // namespace
}  // namespace mirel
