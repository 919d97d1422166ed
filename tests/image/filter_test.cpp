// The box filter, tone curves, and measurements of regions.
#include <cmath>

#include "image/accessors.h"
#include "image/box_filter.h"
#include "image/colour_statistics.h"
#include "image/tone.h"
#include "tests/image/planes.h"

namespace mirel {
namespace {

using support::FormatName;
using support::Frame;
using support::TestHeap;
using test::FlatPlane;
using test::MakePlane;
using test::NoisePicture;
using test::NoisePlane;
using test::Samples;
using test::SamplesOf;

// The reference for BoxFilterPlane: sums each window anew from the unfiltered plane. Pixels
// outside `rect` are kept, yet windows inside it read beyond it, up to the edges of the plane. An
// even window grows to the next odd side, as 30 to 31.
GrayImage SlowBoxFilter(ConstGrayView plane, const Rect& rect, int window) {
  const int side = window | 1;
  return MakePlane(plane.size(), [&](int x, int y) -> int {
    if (!Contains(rect, {x, y})) return plane.at(x, y);
    const Rect reach = Intersect({x - side / 2, y - side / 2, side, side}, plane.bounds());
    int sum = 0;
    for (const int sample : SamplesOf(plane.crop(reach))) sum += sample;
    const int area = reach.width * reach.height;
    // The rounding is part of what is tested. A window cut in width divides exactly; one cut only
    // in height multiplies by a truncated 20-bit reciprocal, and a whole one by a rounded
    // reciprocal. For a whole 3 x 3 window the latter is 116508, so nine samples of 255 give 2295
    // * 116508 >> 20 = 254.
    if (reach.width < side) return sum / area;
    return (sum * (reach.height < side ? (1 << 20) / area : std::lround(1048576.0 / area))) >> 20;
  });
}

TEST(BoxFilter, EqualsTheSumOverEachClippedWindow) {
  TestHeap heap;
  const Size size = {37, 26};
  for (const Rect& rect : {Bounds(size), Rect{9, 8, 14, 9}, Rect{0, 0, 3, 2}, Rect{30, 20, 7, 6},
                           Rect{1, 12, 35, 1}}) {
    for (const int window : {2, 5, 7, 11, 30, 90}) {
      // The three spare columns make the stride differ from the width, so a filter that stepped by
      // width would read the wrong rows.
      const GrayImage padded = NoisePlane({size.width + 3, size.height});
      const GrayView plane = padded.crop(Bounds(size));
      // Computed first, because BoxFilterPlane overwrites the plane in place.
      const GrayImage once = SlowBoxFilter(plane, rect, window);
      ASSERT_EQ(BoxFilterPlane(heap, plane, rect, window), Status::kOk);
      ASSERT_EQ(SamplesOf(plane), SamplesOf(once)) << rect << ", window " << window;

      if (window > 11) continue;
      const GrayImage thrice = SlowBoxFilter(SlowBoxFilter(once, rect, window), rect, window);
      // The plane has been filtered once by now, so two more passes make three.
      ASSERT_EQ(RepeatBoxFilter(heap, plane, rect, window, 2), Status::kOk);
      ASSERT_EQ(SamplesOf(plane), SamplesOf(thrice)) << rect << ", window " << window;
    }
  }
}

TEST(BoxFilter, KeepsFlatAreasUnderWideWindows) {
  struct Case {
    int window;
    uint8_t level;
    int mean;
  };
  // The reciprocal of 153^2 is rounded up so far that white would come to 256; that of 837^2 is
  // a third too small.
  for (const Case& flat : {Case{3, 255, 254}, Case{153, 255, 255}, Case{837, 200, 200}}) {
    const GrayImage plane = FlatPlane({flat.window, flat.window}, flat.level);
    const Point centre = Centre(plane.bounds());
    ASSERT_EQ(BoxFilterPlane(DefaultHeap(), plane, {centre.x, centre.y, 1, 1}, flat.window),
              Status::kOk);
    EXPECT_EQ(plane.at(centre.x, centre.y), flat.mean) << flat.window;
  }
}

TEST(BoxFilter, ChangesNothingUnlessItRuns) {
  const GrayImage plane = NoisePlane({8, 8});
  const Samples before = SamplesOf(plane);
  // A window of one pixel leaves everything as it is, so it succeeds even with a rectangle that
  // runs off the plane.
  EXPECT_EQ(BoxFilterPlane(DefaultHeap(), plane, {5, 5, 9, 9}, 1), Status::kOk);
  EXPECT_EQ(BoxFilterPlane(DefaultHeap(), plane, {5, 5, 4, 3}, 3), Status::kBadArgument);
  EXPECT_EQ(BoxFilterPlane(DefaultHeap(), plane, {-1, 0, 4, 3}, 3), Status::kBadArgument);
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    // Checked as each attempt starts, so it covers the calls above and any earlier attempt that
    // ran out of memory.
    EXPECT_EQ(SamplesOf(plane), before);
    return RepeatBoxFilter(heap, plane, INT32_MAX, 2);
  });
}

// Moves luma away from the local mean by a gain of contrast / (2 * contrast - 255), in 16-bit
// fixed point with rounding. At contrast 149 the divisor is 43: luma 120 over a mean of 100
// becomes 169, while luma equal to the mean stays 100. The divisor is odd, so never 0. Contrast 0
// yields the mean itself.
int SlowStretch(int luma, int mean, int contrast) {
  const int scaled = ((luma + mean) * contrast - 255 * mean) * (65536 / (2 * contrast - 255));
  return std::clamp(((scaled >> 15) + 1) >> 1, 0, 255);
}

void ExpectToned(ImageFormat format, int contrast) {
  const Rect rect = {3, 1, 301, 7};
  const bool packed = IsPacked422(format);
  // The area that may change is `rect` cut to whole chroma samples: packed formats round only x
  // and width down to even numbers, the others y and height too.
  const Rect area = packed ? Rect{2, 1, 300, 7} : Rect{2, 0, 300, 6};
  const GrayImage blurred = NoisePlane(SizeOf(area), 2);
  const GrayImage mask = NoisePlane({77, 3}, 3);
  const GrayImage tables = NoisePlane({256, 3}, 4);
  YuvLuts luts;
  std::ranges::copy(tables.span(0), luts.y.begin());
  std::ranges::copy(tables.span(1), luts.u.begin());
  std::ranges::copy(tables.span(2), luts.v.begin());

  const Frame before(NoisePicture({306, 10}), format, 4);
  Frame after = before;
  ASSERT_EQ(ApplyMaskedToneLut(*after.image(), blurred, rect, luts, mask, contrast), Status::kOk);
  // Equality proves both that nothing outside the area changed and that the change reaches all its
  // edges.
  EXPECT_EQ(support::ChangedRegion(before, after), area);
  for (int component = 0; component < 3; ++component) {
    const Channel channel = ChannelOf(*after.image(), Component(component));
    // Steps by the channel's subsampling, so each stored chroma sample is checked once.
    for (int y = 0; y < area.height; y += 1 << channel.shiftY) {
      for (int x = 0; x < area.width; x += 1 << channel.shiftX) {
        const int sample = before.sample(component, area.x + x, area.y + y);
        // At contrast 0 packed formats still look up the blurred luma, since SlowStretch then
        // returns the mean, whereas the others look up the sample itself.
        const bool stretched = component == 0 && (contrast != 0 || packed);
        const int index = stretched ? SlowStretch(sample, blurred.at(x, y), contrast) : sample;
        // The mask is stretched over the uncut 301 x 7 rectangle, not over the area, in steps of
        // 1/1024. Across, the step is 261, so x = 299 reads column 76, the last of 77.
        const int weight = mask.at(x * ((77 << 10) / 301) >> 10, y * ((3 << 10) / 7) >> 10);
        // The shift rounds down and 255 is not quite full weight: going from 0 to 200 at weight
        // 255 stops at 199.
        ASSERT_EQ(after.sample(component, area.x + x, area.y + y),
                  sample + (((tables.at(index, component) - sample) * weight) >> 8))
            << "component " << component << " at " << Point{x, y};
      }
    }
  }
}

TEST(ApplyMaskedToneLut, StretchesLumaAndBlendsAllThreeComponents) {
  for (const ImageFormat format : support::kBeautifierFormats) {
    if (format == FORMAT_NV21) continue;
    for (const int contrast : {0, 128, 149, 299}) {
      SCOPED_TRACE(testing::Message() << FormatName(format) << ", contrast " << contrast);
      ExpectToned(format, contrast);
    }
  }
}

TEST(ApplyMaskedToneLut, RefusesWhatItCannotUse) {
  const GrayImage plane = FlatPlane({4, 4}, 255);
  const auto apply = [&](ImageFormat format, const Rect& rect, ConstGrayView mask) {
    return ApplyMaskedToneLut(*Frame(NoisePicture({8, 8}), format).image(), plane, rect, {}, mask,
                              200);
  };
  EXPECT_EQ(apply(FORMAT_NV21, {0, 0, 4, 4}, plane), Status::kNotSupported);
  // This rectangle leaves the 8-pixel image on the right; the next one fits the image but is wider
  // than the blurred plane; the last call has an empty mask.
  EXPECT_EQ(apply(FORMAT_YUYV, {6, 0, 4, 4}, plane), Status::kBadArgument);
  EXPECT_EQ(apply(FORMAT_YUYV, {0, 0, 6, 4}, plane), Status::kBadArgument);
  EXPECT_EQ(apply(FORMAT_YUYV, {0, 0, 4, 4}, {}), Status::kBadArgument);
}

// Rows that all look at the same bytes make a very large image out of very little memory.
EngineImage RepeatedRow(GrayView row, int height) {
  // The stride of 0 leads every row back to the same bytes, which the caller must keep alive.
  return {FORMAT_GRAY8, row.width, height, {{0, row.data}}};
}

TEST(LumaPercentileInRect, IsOneAboveTheLevelThatReachesIt) {
  // 100 pixels with the levels 156..255, behind a column that is left out.
  const GrayImage bytes = MakePlane({202, 1}, [](int x, int) { return x % 2 ? 155 + x / 2 : 0; });
  const EngineImage image = {FORMAT_UYVY, 101, 1, {{202, bytes.data}}};
  // Level 156 alone makes 1 percent, hence 157, and 159 completes 4 percent, hence 160. At 100
  // percent the answer would be 256 and is held at 255.
  for (const auto& [percent, expected] :
       {std::pair{0, 0}, {1, 157}, {4, 160}, {99, 255}, {100, 255}}) {
    int level = -1;
    ASSERT_EQ(LumaPercentileInRect(image, {1, 0, 100, 1}, percent, level), Status::kOk);
    EXPECT_EQ(level, expected) << percent;
  }
  int level = -1;
  EXPECT_EQ(LumaPercentileInRect(image, {2, 0, 100, 1}, 4, level), Status::kBadArgument);
  EXPECT_EQ(LumaPercentileInRect(*Frame(NoisePicture({2, 2}), FORMAT_RGB24).image(), {0, 0, 1, 1},
                                 4, level),
            Status::kNotSupported);
  // Refused calls leave the result untouched.
  EXPECT_EQ(level, -1);
}

TEST(LumaPercentileInRect, CountsBeyond32Bits) {
  // The 43,560,000 pixels times 100 exceed 2^32. Wrapped, that threshold would be about 61
  // million, which the 6,600,000 pixels of level 5 would already reach, giving 6 instead of 11.
  const GrayImage plane = FlatPlane({6600, 6600}, 10);
  std::ranges::fill(plane.samples().first(6600 * 1000), 5);
  int level = 0;
  ASSERT_EQ(LumaPercentileInRect(AsImage(plane), plane.bounds(), 100, level), Status::kOk);
  EXPECT_EQ(level, 11);
}

TEST(CompareLumaSums, NamesTheFirstOnlyWhenItIsBrighter) {
  // The lumas are a, b, b, a, and the letters between them are chroma. Counting chroma as well
  // would reverse the first comparison, 327 against 382. The last comparison is a tie, which must
  // not name the first.
  const GrayImage bytes = test::TextPlane({"azbAbBaz"});
  const EngineImage image = {FORMAT_YUYV, 4, 1, {{8, bytes.data}}};
  EXPECT_EQ(CompareLumaSums(image, {1, 0, 2, 1}, {0, 0, 2, 1}), Brighter::kFirst);
  EXPECT_EQ(CompareLumaSums(image, {0, 0, 2, 1}, {1, 0, 2, 1}), Brighter::kSecondOrNeither);
  EXPECT_EQ(CompareLumaSums(image, {0, 0, 2, 1}, {2, 0, 2, 1}), Brighter::kSecondOrNeither);
}

TEST(CompareLumaSums, SumsBeyond32Bits) {
  const GrayImage white = FlatPlane({4200, 1}, 255);
  // The first sum is 4,498,200,000. Cut to 32 bits it would be 203,232,704, less than the
  // 255,000,000 of the second.
  EXPECT_EQ(CompareLumaSums(RepeatedRow(white, 4200), {0, 0, 4200, 4200}, {0, 0, 1000, 1000}),
            Brighter::kFirst);
}

// Structural similarity in floating point: the first quotient compares the means, the second the
// covariance with the two variances. Equal inputs give 1. The constants keep both quotients
// defined for black or flat samples. Both lists must be equally long and not empty.
double RealSsim(const Samples& first, const Samples& second) {
  double a = 0, b = 0, squares = 0, products = 0;
  const double share = 1.0 / first.size();
  for (size_t i = 0; i < first.size(); ++i) {
    a += first[i] * share;
    b += second[i] * share;
    squares += (Square(first[i]) + Square(second[i])) * share;
    products += first[i] * second[i] * share;
  }
  return (2 * a * b + 6.5025) / (a * a + b * b + 6.5025) * (2 * (products - a * b) + 58.5225) /
         (squares - a * a - b * b + 58.5225);
}

TEST(MirrorSsim, FollowsTheRealValuedIndexFromIrisesToCloseUps) {
  for (const int side : {15, 200, 600}) {
    const GrayImage noise = NoisePlane({side, side});
    const GrayImage left =
        MakePlane(noise.size(), [&](int x, int y) { return noise.at(x, y) & 0xc1; });
    for (const int gain : {256, 100, -256}) {
      // Gain 256 copies the left side, 100 darkens it and lowers its contrast, and -256 makes its
      // negative, whose covariance with the left is below zero.
      const GrayImage right = MakePlane(left.size(), [&](int x, int y) {
        return (gain < 0 ? 255 : 0) + left.at(x, y) * gain / 256;
      });
      const GrayImage bytes = MakePlane({4 * side, side}, [&](int byte, int y) {
        const int x = byte / 2;
        // Luma sits at the odd bytes of UYVY. The right half is written backwards, so mirroring it
        // restores the order in which RealSsim pairs the samples.
        return byte % 2 == 0 ? 128 : x < side ? left.at(x, y) : right.at(2 * side - 1 - x, y);
      });
      const EngineImage image = {FORMAT_UYVY, 2 * side, side, {{4 * side, bytes.data}}};
      // MirrorSsim scales its index by 1024. Identical halves must score that almost exactly; the
      // others may be off by 1.5.
      EXPECT_NEAR(MirrorSsim(image, {0, 0, side, side}, {side, 0, side, side}),
                  1024 * RealSsim(SamplesOf(left), SamplesOf(right)), gain == 256 ? 0.01 : 1.5)
          << side << ", gain " << gain;
    }
  }
  const GrayImage plane = NoisePlane({8, 8});
  // Empty rectangles, and one that leaves the plane, score 0 instead of failing.
  EXPECT_EQ(MirrorSsim(AsImage(plane), {0, 0, 0, 4}, {4, 0, 0, 4}), 0);
  EXPECT_EQ(MirrorSsim(AsImage(plane), {0, 0, 4, 4}, {5, 0, 4, 4}), 0);
}

TEST(MirrorMatcher, ScoresAsMirrorSsimAtEveryCorner) {
  TestHeap heap;
  for (const ImageFormat format : support::kBeautifierFormats) {
    SCOPED_TRACE(FormatName(format));
    const Frame frame(NoisePicture({40, 30}), format);
    const EngineImage& image = *frame.image();
    const Rect pattern = {3, 2, 11, 11};
    const Rect corners = {18, 9, 12, 9};  // The last rectangles touch the right and bottom.
    ASSERT_TRUE(MirrorMatcher::Fits(image, pattern, corners));
    // The last corner allowed in x is 18 + 12 - 1 = 29, and 29 + 11 is the full width of 40. One
    // more column would run over.
    EXPECT_FALSE(MirrorMatcher::Fits(image, pattern, {18, 9, 13, 9}));
    const MirrorMatcher matcher = MirrorMatcher::Create(heap, image, pattern, corners);
    ASSERT_TRUE(matcher);
    for (int y = corners.y; y < Bottom(corners); ++y) {
      for (int x = corners.x; x < Right(corners); ++x) {
        // Exact equality: preparing the pattern once must not change any rounding.
        ASSERT_EQ(matcher.Score({x, y}), MirrorSsim(image, pattern, {x, y, 11, 11})) << Point{x, y};
      }
    }
  }
}

TEST(HighlightBlend, LiftsLumaUnderTheCentredPatch) {
  const auto blend = [](const Rect& placement, int strength) {
    const GrayImage bytes = FlatPlane({12, 1}, 100);
    const uint8_t patch[] = {250, 200, 40};
    const uint8_t mask[] = {255, 128, 255};
    HighlightBlend({FORMAT_YUYV, 6, 1, {{12, bytes.data}}}, {patch, 3, 1, 3}, {mask, 3, 1, 3},
                   placement, strength);
    Samples luma;
    for (int x = 0; x < 12; x += 2) {
      luma.push_back(bytes.at(x, 0));
      // The bytes between the lumas are chroma, which has to stay as it was.
      EXPECT_EQ(bytes.at(x + 1, 0), 100);
    }
    return luma;
  };
  // The targets are 247, 173 and 3.
  EXPECT_EQ(blend({0, 0, 6, 1}, 256), (Samples{100, 100, 246, 136, 100, 100}));
  // Strength counts in 1/256, so 500 nearly doubles the lift: the first pixel is held at 255 and
  // the second gains 71.
  EXPECT_EQ(blend({0, 0, 6, 1}, 500), (Samples{100, 100, 255, 171, 100, 100}));
  // Here the patch starts at -1: its first pixel is cut off and its second lands on pixel 0.
  EXPECT_EQ(blend({-1, 0, 3, 1}, 256), (Samples{136, 100, 100, 100, 100, 100}));
}

// The reference for SumYuvInRect, with all values scaled by 128. The means need a full pass first,
// since the covariances are taken around them. The rectangle must not be empty, as its area
// divides the sums.
ColourStatistics SlowStatistics(const Frame& frame, const Rect& rect) {
  const auto forEachPixel = [&](auto visit) {
    for (int y = rect.y; y < Bottom(rect); ++y) {
      for (int x = rect.x; x < Right(rect); ++x) {
        // Both pixels of a pair take the chroma of the left one, even in 4:4:4, where the right
        // pixel has its own.
        visit(std::array{frame.luma(x, y) * 128, frame.sample(1, x & ~1, y) * 128,
                         frame.sample(2, x & ~1, y) * 128});
      }
    }
  };
  ColourStatistics result;
  for (int i = 0; i < 3; ++i) {
    int64_t sum = 0;
    forEachPixel([&](auto pixel) { sum += pixel[i]; });
    result.mean[i] = static_cast<int32_t>(sum / Area(rect));
  }
  for (int i = 0; i < 9; ++i) {
    int64_t sum = 0;
    forEachPixel([&](auto pixel) {
      // The product carries the scale twice and the shift removes one, rounding down for each
      // pixel: deviations of 10 levels give 1280 * 1280 >> 7 = 12800, which is 100 * 128.
      sum += ((pixel[i / 3] - result.mean[i / 3]) * (pixel[i % 3] - result.mean[i % 3])) >> 7;
    });
    result.covariance[i] = static_cast<int32_t>(sum / Area(rect));
  }
  return result;
}

TEST(SumYuvInRect, GivesMeansAndCovariancesWhoseSumsExceed32Bits) {
  const support::Picture picture = NoisePicture({124, 104});
  const Rect rect = {2, 2, 120, 100};
  for (const ImageFormat format : {FORMAT_YUYV, FORMAT_UYVY, FORMAT_YVYU, FORMAT_NV12,
                                   FORMAT_YUV444P, FORMAT_YUV422P, FORMAT_YUV420P}) {
    const Frame frame(picture, format, 2);
    const ColourStatistics expected = SlowStatistics(frame, rect);
    const ColourStatistics actual = SumYuvInRect(*frame.image(), rect);
    // Makes sure that the noise varies enough for the sum over 12000 pixels to outgrow 32 bits;
    // otherwise the test would prove nothing about overflow.
    ASSERT_GT(expected.covariance[0] * Area(rect), INT32_MAX);
    EXPECT_EQ(actual.mean, expected.mean) << FormatName(format);
    EXPECT_EQ(actual.covariance, expected.covariance) << FormatName(format);
  }
}

TEST(SumYuvInRect, LeavesOutAnOddRowOfNv12AndSurvivesAnEmptyRectangle) {
  const Frame frame(NoisePicture({8, 8}), FORMAT_NV12);
  // Five rows count as four, since NV12 shares chroma between two rows. A single row is thereby
  // cut to none, and the means must then be zero.
  EXPECT_EQ(SumYuvInRect(*frame.image(), {0, 2, 6, 5}).mean,
            SlowStatistics(frame, {0, 2, 6, 4}).mean);
  EXPECT_EQ(SumYuvInRect(*frame.image(), {0, 2, 6, 1}).mean, ColourStatistics{}.mean);
}

}  // namespace
}  // namespace mirel
