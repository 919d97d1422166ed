// Resizing, cropping and rotating.
#include "base/trig.h"
#include "image/accessors.h"
#include "image/resize.h"
#include "image/rotated_patch.h"
#include "tests/image/planes.h"

namespace mirel {
namespace {

using support::FormatName;
using support::Frame;
using support::TestHeap;
using test::MakePlane;
using test::NoisePicture;
using test::Samples;
using test::SamplesOf;

// The YUV layouts that ResizeImage accepts, with gray. FORMAT_YVYU is absent because the call
// refuses it.
constexpr ImageFormat kResizableYuvFormats[] = {
    FORMAT_YUV444,  FORMAT_YUV444P, FORMAT_YUYV, FORMAT_UYVY,    FORMAT_YUV422SP,
    FORMAT_YUV422P, FORMAT_NV12,    FORMAT_NV21, FORMAT_YUV420P, FORMAT_GRAY8};

int Position(int i, int sourceExtent, int targetExtent, int startQ16 = 0) {
  // The step is cut to 16 fractional bits before it is multiplied, and the error adds up. From 20
  // rows to 14 the step is 93622, so row 7 reads 655354 >> 16 = 9, where exact arithmetic gives
  // 10. An expectation must use this same order of operations.
  return (startQ16 + i * ((sourceExtent << 16) / targetExtent)) >> 16;
}

void ExpectPointSamples(const Frame& source, const Rect& region, const EngineImage& target) {
  for (int component = 0; component < 3; ++component) {
    const Channel channel = ChannelOf(target, Component(component));
    // With two planes the first chroma row is cut to a whole one; with the others its half is
    // kept. For a region at y = 3 and halved rows that is 1.0 against 1.5, which can lead to
    // another row further down.
    const int startY = PlaneCount(target.format) == 2 ? region.y >> channel.shiftY << 16
                                                      : region.y << 16 >> channel.shiftY;
    for (int y = 0; y < channel.height; ++y) {
      // Chroma uses the step of the full extents too, since halving both source and target leaves
      // their ratio alone.
      const int row = Position(y, region.height, target.height, startY);
      for (int x = 0; x < channel.width; ++x) {
        // Unlike the row, the column keeps its half in every format: x = 5 starts at 2.5.
        const int column =
            Position(x, region.width, target.width, region.x << 16 >> channel.shiftX);
        ASSERT_EQ(channel.at(x, y),
                  source.sample(component, column << channel.shiftX, row << channel.shiftY))
            << FormatName(target.format) << " component " << component << " at " << Point{x, y};
      }
    }
  }
}

TEST(ResizeImage, PointSamplesEveryComponentAtAnySize) {
  // Covers halving, uneven ratios, odd sizes, a width that shrinks while the height grows, a
  // single row, and a target of one pixel, for which halved chroma has no samples.
  const std::pair<Size, Size> kCases[] = {{{64, 48}, {32, 24}}, {{64, 48}, {21, 16}},
                                          {{37, 23}, {36, 22}}, {{37, 23}, {11, 51}},
                                          {{9, 1}, {4, 2}},     {{2, 2}, {1, 1}}};
  TestHeap heap;
  for (const ImageFormat format : kResizableYuvFormats) {
    for (const auto& [from, to] : kCases) {
      const Frame source(NoisePicture(from), format, from.height == 1 ? 0 : 3);
      // A copy of the record, so the addresses filled in below do not alter the frame that the
      // results are compared with.
      EngineImage record = *source.image();
      uint8_t noRows;  // A chroma plane without rows still needs an address.
      for (ImagePlane& plane : record.planes) plane.data = plane.data ? plane.data : &noRows;
      Image resized;
      ASSERT_EQ(ResizeImage(heap, record, to, resized), Status::kOk);
      ASSERT_EQ(SizeOf(resized), to);
      ExpectPointSamples(source, Bounds(from), resized);
    }
  }
}

TEST(ResizeImage, CopiesWholeRgbPixels) {
  TestHeap heap;
  for (const ImageFormat format : {FORMAT_RGB24, FORMAT_RGB24_V9, FORMAT_RGB32_V3, FORMAT_RGB32_V4,
                                   FORMAT_RGB32_VB, FORMAT_RGB32_VC}) {
    const Frame source(NoisePicture({10, 6}), format, 1);
    Image resized;
    ASSERT_EQ(ResizeImage(heap, *source.image(), {4, 3}, resized), Status::kOk);
    const int bytes = BytesPerPixel(format);
    const GrayImage expected = MakePlane({4 * bytes, 3}, [&](int x, int y) {
      // The expected plane is counted in bytes, so the pixel is found first, then scaled by 10 / 4
      // and cut, and the byte within it added last. With three bytes a pixel, byte 7 is byte 1 of
      // pixel 2, which comes from pixel 5: 5 * 3 + 1 = 16.
      return PlaneOf(*source.image(), 0).at(x / bytes * 5 / 2 * bytes + x % bytes, 2 * y);
    });
    EXPECT_EQ(SamplesOf(PlaneOf(resized, 0)), SamplesOf(expected)) << FormatName(format);
  }
}

TEST(ResizeImage, LeavesNoByteUnwrittenAtAnOddWidth) {
  for (const ImageFormat format : kResizableYuvFormats) {
    const Frame source(NoisePicture({20, 12}), format);
    // The same resize runs on heaps with two different fill patterns. A byte that is never written
    // would keep its pattern, and the two results would differ.
    const auto resizeOver = [&](uint8_t pattern) {
      TestHeap heap(pattern);
      Image resized;
      EXPECT_EQ(ResizeImage(heap, *source.image(), {7, 5}, resized), Status::kOk);
      std::vector<Samples> planes;
      for (int i = 0; i < PlaneCount(format); ++i) {
        GrayView plane = PlaneOf(resized, i);
        // Widened to the stride, so that bytes after the last pixel of a row are compared as well.
        plane.width = resized.planes[i].stride;
        planes.push_back(SamplesOf(plane));
      }
      return planes;
    };
    EXPECT_EQ(resizeOver(0x11), resizeOver(0xee)) << FormatName(format);
  }
}

TEST(ResizeImage, NeverWidensAndReportsFailures) {
  TestHeap heap;
  const Frame source(NoisePicture({30, 20}), FORMAT_YUV420P);
  Image resized;
  // A target no narrower than the source gives an image of the source's size; the height of 5 is
  // not applied.
  ASSERT_EQ(ResizeImage(heap, *source.image(), {30, 5}, resized), Status::kOk);
  EXPECT_EQ(SizeOf(resized), (Size{30, 20}));
  EXPECT_EQ(ResizeImage(heap, *source.image(), {10, 0}, resized), Status::kBadArgument);
  EXPECT_EQ(ResizeImage(heap, *Frame(NoisePicture({8, 8}), FORMAT_YVYU).image(), {4, 4}, resized),
            Status::kBadArgument);
  test::ExpectSurvivesEachFailedAllocation([&](Heap& failing) {
    Image copy;
    return ResizeImage(failing, *source.image(), {10, 10}, copy);
  });
}

TEST(CropResizeToGray, KeepsUAndVApartFromEvenAndOddCorners) {
  for (const ImageFormat format :
       {FORMAT_YUV444, FORMAT_YUV444P, FORMAT_YUYV, FORMAT_UYVY, FORMAT_YVYU, FORMAT_YUV422P,
        FORMAT_NV12, FORMAT_NV21, FORMAT_YUV420P, FORMAT_GRAY8}) {
    const Frame source(NoisePicture({41, 31}), format);
    // An even corner, an odd one, and a small region that ends exactly at the picture's last
    // column and row, 38 + 3 = 41 and 28 + 3 = 31, and is enlarged.
    for (const Rect& region : {Rect{4, 2, 30, 20}, Rect{5, 3, 30, 20}, Rect{38, 28, 3, 3}}) {
      Frame target(support::Picture(12, 14), format, 2);
      // The last argument is the position of the source's first pixel in the caller's coordinates.
      // It cancels the shift of the region, so the samples must be those of the unshifted region.
      ASSERT_EQ(CropResizeToGray(*source.image(), Translate(region, {100, 200}), *target.image(),
                                 {100, 200}),
                Status::kOk);
      ExpectPointSamples(source, region, *target.image());
      // The target belongs to the caller, who may have other data between the rows; only pixels
      // may be written.
      EXPECT_TRUE(target.IsPaddingIntact());
    }
  }
}

TEST(CropResizeToGray, RefusesWhatItCannotRead) {
  const Frame yuyv(NoisePicture({8, 8}), FORMAT_YUYV);
  const Frame gray(NoisePicture({8, 8}), FORMAT_GRAY8);
  const Frame rgb(NoisePicture({8, 8}), FORMAT_RGB24);
  // In turn: a format without support, a target whose format differs from the source's, and a
  // region that ends at column 10 of 8.
  EXPECT_EQ(CropResizeToGray(*rgb.image(), {0, 0, 4, 4}, *rgb.image()), Status::kNotSupported);
  EXPECT_EQ(CropResizeToGray(*yuyv.image(), {0, 0, 4, 4}, *gray.image()), Status::kBadArgument);
  EXPECT_EQ(CropResizeToGray(*yuyv.image(), {6, 0, 4, 4}, *yuyv.image()), Status::kBadArgument);
}

TEST(ResizeGrayPlane, InterpolatesAndRepeatsTheLastSamples) {
  const GrayImage target = test::FlatPlane({4, 4}, 1);
  ResizeGrayPlane(MakePlane({2, 2}, [](int x, int y) { return x == y ? 0 : 255; }), target);
  // The step is half a sample, so the places are 0, 0.5, 1 and 1: from the last source sample on,
  // it is repeated. Halfway between 0 and 255 is 127.5, cut to 127 in either direction.
  EXPECT_EQ(SamplesOf(target),
            (Samples{0, 127, 255, 255, 127, 127, 127, 127, 255, 127, 0, 0, 255, 127, 0, 0}));
}

TEST(ResizeGrayPlane, IsBilinearOnRowsOfAnyLength) {
  const std::pair<Size, Size> kCases[] = {
      {{700, 5}, {1900, 13}}, {{1900, 9}, {333, 4}}, {{3000, 3}, {4, 3}}, {{1, 1}, {5, 5}}};
  for (const auto& sizes : kCases) {
    const Size from = sizes.first;
    const Size to = sizes.second;
    const GrayImage source = test::NoisePlane(from);
    const auto position = [](int i, int64_t sourceExtent, int64_t targetExtent) {
      // Places short of the last source sample advance by the step; the rest take that sample
      // exactly. From 2 to 4 samples the limit is 2, so 0 and 1 are stepped. With one source
      // sample the limit is 0 and everything repeats it.
      const bool inner = i < ((targetExtent << 16) / sourceExtent * (sourceExtent - 1)) >> 16;
      return static_cast<int>(inner ? i * ((sourceExtent << 16) / targetExtent)
                                    : (sourceExtent - 1) << 16);
    };
    // The shift rounds down also for a falling pair: from 255 to 0 at one half it is 255 - 128 =
    // 127. A division would round towards zero and give 128.
    const auto mix = [](int a, int b, int at) { return a + (((b - a) * (at & 0xFFFF)) >> 16); };
    const GrayImage expected = MakePlane(to, [&](int i, int j) {
      const int x = position(i, from.width, to.width);
      const int y = position(j, from.height, to.height);
      // Mixes the rows first and the columns after. Each mix rounds, so the other order could give
      // a different sample.
      const auto down = [&](int column) {
        return mix(source.clamped(column, y >> 16), source.clamped(column, (y >> 16) + 1), y);
      };
      return mix(down(x >> 16), down((x >> 16) + 1), x);
    });
    const GrayImage target = test::FlatPlane(to, 0);
    ResizeGrayPlane(source, target);
    EXPECT_EQ(SamplesOf(target), SamplesOf(expected)) << from.width << " to " << to.width;
  }
}

TEST(CropImageRegion, CopiesTheAlignedRectangle) {
  // Corner and size are each rounded down to even where chroma is halved. Columns 3 to 7 thus
  // become 2 to 5, not 2 to 7, and rows follow suit only in the 4:2:0 formats.
  const std::pair<ImageFormat, Rect> kCases[] = {
      {FORMAT_YUV420P, {2, 2, 4, 4}}, {FORMAT_NV12, {2, 2, 4, 4}},   {FORMAT_YUYV, {2, 3, 4, 5}},
      {FORMAT_YUV422P, {2, 3, 4, 5}}, {FORMAT_YUV444, {3, 3, 5, 5}}, {FORMAT_GRAY8, {3, 3, 5, 5}}};
  TestHeap heap;
  for (const auto& [format, aligned] : kCases) {
    const Frame source(NoisePicture({9, 9}), format, 5);
    Image crop;
    ASSERT_EQ(CropImageRegion(heap, *source.image(), {3, 3, 5, 5}, crop), Status::kOk);
    ASSERT_EQ(SizeOf(crop), SizeOf(aligned));
    // Region and crop have the same size, so the step is one and this amounts to comparing an
    // exact copy.
    ExpectPointSamples(source, aligned, crop);
  }

  const auto cropOf = [&](ImageFormat format, const Rect& rect) {
    Image crop;
    // The frame is a temporary that lives until the call has returned; only the status leaves the
    // lambda.
    return CropImageRegion(heap, *Frame(NoisePicture({8, 8}), format).image(), rect, crop);
  };
  EXPECT_EQ(cropOf(FORMAT_NV21, {0, 0, 4, 4}), Status::kNotSupported);
  EXPECT_EQ(cropOf(FORMAT_RGB32_V4, {0, 0, 4, 4}), Status::kNotSupported);
  EXPECT_EQ(cropOf(FORMAT_YVYU, {0, 0, 4, 4}), Status::kBadArgument);
  // A width of 1 rounds down to nothing, which is refused rather than returned as an empty crop.
  EXPECT_EQ(cropOf(FORMAT_YUYV, {0, 0, 1, 4}), Status::kBadArgument);
  EXPECT_EQ(cropOf(FORMAT_YUYV, {6, 0, 4, 4}), Status::kBadArgument);
}

TEST(ExtractChannelDecimated, ShowsTheRightComponentAtEvenAndOddFactors) {
  for (const ImageFormat format : support::kBeautifierFormats) {
    const Frame source(NoisePicture({29, 19}), format);
    for (const int factor : {1, 2, 3}) {
      for (const int component : {0, 1, 2}) {
        const GrayImage target = test::FlatPlane({9, 6}, 0);
        // With a factor of 3 the region is 27 by 18 and ends exactly at the picture's edge, 2 + 27
        // = 29 and 1 + 18 = 19.
        ExtractChannelDecimated(*source.image(), Component(component),
                                {2, 1, 9 * factor, 6 * factor}, target);
        const GrayImage expected = MakePlane(target.size(), [&](int x, int y) {
          return source.sample(component, 2 + x * factor, 1 + y * factor);
        });
        EXPECT_EQ(SamplesOf(target), SamplesOf(expected)) << FormatName(format) << " / " << factor;
      }
    }
  }
}

TEST(ExtractChannelDecimated, TakesTheFollowingUAtAnOddPackedColumn) {
  // Each byte holds its own column, so a result tells which byte was read. In YUYV, U lies at
  // bytes 1, 5, 9 and V at 3, 7, 11.
  const GrayImage bytes = MakePlane({20, 2}, [](int x, int) { return x; });
  const EngineImage source = {FORMAT_YUYV, 10, 2, {{20, bytes.data}}};
  const GrayImage target = test::FlatPlane({4, 1}, 0);
  ExtractChannelDecimated(source, Component::kU, {1, 0, 8, 2}, target);
  // Pixel 1 shares the U at byte 1 with pixel 0, but from an odd column the U of the next pair,
  // byte 5, is expected.
  EXPECT_EQ(SamplesOf(target), (Samples{5, 9, 13, 17}));
  ExtractChannelDecimated(source, Component::kV, {1, 0, 8, 2}, target);
  // V comes from the pixel's own pair: byte 3 for pixel 1. The two components thus start from
  // different pairs here, and code that reads both must allow for it.
  EXPECT_EQ(SamplesOf(target), (Samples{3, 7, 11, 15}));
}

TEST(PixelReader, ReadsTheNearestPixelOfEveryFormat) {
  for (const ImageFormat format : support::kBeautifierFormats) {
    const Frame frame(NoisePicture({5, 3}), format);
    const PixelReader reader(*frame.image());
    // Goes one pixel beyond each edge, where the nearest pixel inside must be returned.
    for (int y = -1; y <= 3; ++y) {
      for (int x = -1; x <= 5; ++x) {
        const auto at = [&](int c) {
          return frame.sample(c, std::clamp(x, 0, 4), std::clamp(y, 0, 2));
        };
        ASSERT_EQ(reader.ReadPixel(x, y), (Yuv{at(0), at(1), at(2)})) << FormatName(format);
      }
    }
  }
}

TEST(RotateMask, TurnsIntoItsBoundingBoxInStepsOfFiveDegrees) {
  TestHeap heap;
  const GrayImage mask = test::TextPlane({"abcde", "fghij", "klmno"});
  GrayImage rotated;
  // Angles go to the nearest multiple of five, so 2 and -2 count as 0, and two full turns change
  // nothing.
  for (const int angle : {0, 2, -2, 720}) {
    ASSERT_EQ(RotateMask(heap, mask, angle, rotated), Status::kOk);
    EXPECT_EQ(SamplesOf(rotated), SamplesOf(mask)) << angle;
  }
  ASSERT_EQ(RotateMask(heap, mask, 90, rotated), Status::kOk);
  // The right column, read downwards, becomes the top row: a quarter turn anticlockwise as seen on
  // the screen.
  EXPECT_EQ(SamplesOf(rotated), SamplesOf(test::TextPlane({"ejo", "din", "chm", "bgl", "afk"})));

  ASSERT_EQ(RotateMask(heap, test::FlatPlane({40, 20}, 9), 30, rotated), Status::kOk);
  // 40 * cos 30 + 20 * sin 30 = 44.6 and 40 * sin 30 + 20 * cos 30 = 37.3, each rounded to the
  // nearest.
  EXPECT_EQ(rotated.size(), (Size{45, 37}));
  EXPECT_EQ(rotated.at(0, 0), 0);
  // Turning on a pixel grid can gain or lose a few samples at the edges, so the area is held to
  // within one per cent.
  EXPECT_NEAR(std::ranges::count(rotated.samples(), 9), 40 * 20, 8);
  EXPECT_EQ(RotateMask(heap, {}, 0, rotated), Status::kBadArgument);
}

TEST(BuildRotatedMask, SamplesLumaAndCrAlongTheTiltedGrid) {
  TestHeap heap;
  // The centre is counted in steps, not pixels: with a step of 2 it is pixel (28, 8).
  const RotatedGrid grid = {.centre = {14, 4}, .size = {21, 10}, .angle = 33, .step = 2};
  for (const ImageFormat format : support::kBeautifierFormats) {
    const Frame frame(NoisePicture({39, 21}), format, 6);
    const auto expected = [&](int component) {
      return SamplesOf(MakePlane(grid.size, [&](int x, int y) {
        // The angle of 33 is rounded to 35, as for masks. The patch's middle is its cell (10, 5),
        // half of 21 by 10 cut down, and falls on the centre.
        const Point cell = grid.centre + Rotation::Undoing(35).Inverse()(Point{x - 10, y - 5});
        const Point pixel = {2 * cell.x, 2 * cell.y};
        // A packed format stores pixels in pairs, so of 39 columns the last, unpaired one counts
        // as outside. Cells outside get 128 in luma and Cr alike.
        const bool inside = Contains({0, 0, IsPacked422(format) ? 38 : 39, 21}, pixel);
        return inside ? frame.sample(component, pixel.x, pixel.y) : 128;
      }));
    };
    RotatedPatches patches;
    ASSERT_EQ(BuildRotatedMask(heap, *frame.image(), grid, patches), Status::kOk);
    EXPECT_EQ(SamplesOf(patches.luma), expected(0)) << FormatName(format);
    EXPECT_EQ(SamplesOf(patches.cr), expected(2)) << FormatName(format);
  }
}

TEST(BuildRotatedMask, ReportsFailures) {
  const auto build = [](Heap& heap, ImageFormat format, Point centre) {
    const Frame frame(NoisePicture({8, 8}), format);
    RotatedPatches patches;
    return BuildRotatedMask(heap, *frame.image(), {centre, {4, 4}, 0, 1}, patches);
  };
  TestHeap heap;
  // Only the centre has to lie in the image: column 8 of 8 is just outside, while a patch round
  // the last pixel (7, 7) is built although part of it hangs over the edge.
  EXPECT_EQ(build(heap, FORMAT_NV12, {8, 7}), Status::kNotApplicable);
  EXPECT_EQ(build(heap, FORMAT_GRAY8, {7, 7}), Status::kNotSupported);
  test::ExpectSurvivesEachFailedAllocation([&](Heap& failing) {
    return build(failing, FORMAT_NV12, {7, 7});
  });
}

}  // namespace
}  // namespace mirel
