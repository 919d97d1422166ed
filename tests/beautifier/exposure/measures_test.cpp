// The measuring and the per-pixel pass of exposure and white-balance correction, on made-up data.
#include <array>
#include <memory>

#include "beautifier/exposure/band_correction.h"
#include "beautifier/exposure/grades.h"
#include "beautifier/exposure/tone_curves.h"
#include "beautifier/exposure/white_balance.h"
#include "image/channel.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::Picture;

// An RGB24 copy filled with one colour, as the analysis makes them.
class RgbCopy {
 public:
  // The image points into bytes_, so the vector must keep its size, and an RgbCopy may be moved
  // but not copied: a moved vector keeps its buffer, while a copied image would go on pointing to
  // the pixels of its source.
  RgbCopy(int width, int height, std::array<uint8_t, 3> colour) : bytes_(3 * width * height) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = colour[i % 3];
    image_ = {FORMAT_RGB24, width, height, {{3 * width, bytes_.data()}}};
  }

  const EngineImage& image() const { return image_; }
  GrayView plane() const { return PlaneOf(image_, 0); }
  // Writes show at once in image() and plane(), which share this buffer.
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  EngineImage image_;
};

// Clamping lets a map run past the ends: v + 40 takes 230 to 255 instead of wrapping to 14.
ToneLut ToneLutOf(int (*map)(int)) {
  ToneLut lut;
  for (int v = 0; v < 256; ++v) lut[v] = ClampToByte(map(v));
  return lut;
}

TEST(ToneCurves, BlendTheBrighteningCurveByTheMedianGain) {
  for (const auto& [level, value] : {std::pair(0, 0), {1, 4}, {64, 90}, {128, 152}, {255, 255}}) {
    EXPECT_EQ(kBrightenCurve[level], value) << level;
  }
  // Brightening must not darken any level.
  for (int i = 0; i < 256; ++i) ASSERT_GE(kBrightenCurve[i], i);

  ToneLut whole;
  ToneLut face;
  // A median gain of 1024 is one, so both curves stay the identity.
  BuildToneCurves(1024, whole, face);
  EXPECT_EQ(whole, kIdentityLut);
  EXPECT_EQ(face, kIdentityLut);
  BuildToneCurves(768, whole, face);
  EXPECT_EQ(face, kBrightenCurve);
  // At a gain of 768 the face takes the full curve, but the whole image only two thirds of it:
  // level 64 becomes (64 + 180) / 3 = 81.
  EXPECT_EQ(whole[64], (64 + 2 * 90) / 3);
}

TEST(ToneCurves, StretchBetweenTheBlackAndTheWhiteLevel) {
  // The ramp is 0 one level below black and full one level below white: level 10 gives 255 / 10,
  // rounded to 26, and level 15 gives 6 * 25.5 = 153.
  const ToneLut stretched = StretchBetween(kIdentityLut, 10, 20);
  for (const auto& [level, value] : {std::pair(9, 0), {10, 26}, {15, 153}, {19, 255}, {20, 255}}) {
    EXPECT_EQ(stretched[level], value) << level;
  }
  // With black above white there is no ramp to divide by, and the curve becomes a step at the
  // white level.
  const ToneLut step = StretchBetween(kIdentityLut, 30, 20);
  EXPECT_EQ(step[19], 0);
  EXPECT_EQ(step[20], 255);
}

TEST(ToneCurves, FindTheLevelsInTheCopies) {
  RgbCopy whole(20, 10, {120, 120, 120});
  std::fill_n(whole.bytes().begin(), 30, 0);  // 5% black.
  ExposureCurves curves;

  const RgbCopy white(10, 10, {255, 255, 255});
  ASSERT_EQ(BuildExposureCurves(whole.image(), white.image(), curves), Status::kOk);
  EXPECT_EQ(curves.face, kIdentityLut) << "the median is bright";
  EXPECT_EQ(curves.wholeBlack, 1);
  EXPECT_EQ(curves.faceBlack, 1 + 15) << "level 50, but within 15 of the whole image's";
  EXPECT_EQ(curves.faceWhite, 254);

  const RgbCopy dim(10, 10, {90, 90, 90});
  ASSERT_EQ(BuildExposureCurves(whole.image(), dim.image(), curves), Status::kOk);
  EXPECT_EQ(curves.face, kBrightenCurve) << "the median is dark";
  // All pixels are at 90, yet the white level is not taken below 230. It is then mapped through
  // the brightening curve, as the face's levels are.
  EXPECT_EQ(curves.faceWhite, kBrightenCurve[230]);

  EXPECT_EQ(BuildExposureCurves(whole.image(), EngineImage{}, curves), Status::kBadArgument);
}

TEST(WhiteBalance, PullsGreysTowardSkinAndLeavesTheEndsAlone) {
  const RgbCopy saturated(10, 10, {250, 0, 0});
  for (const GainCurve& curve : AnalyzeWhiteBalance(saturated.plane())) {
    for (const int gain : curve) ASSERT_NEAR(gain, 1024, 32) << "no pixel is near grey";
  }

  RgbCopy grey(10, 10, {100, 100, 100});
  // A single pass over a grey, whose channels are equal, shows the pull toward the targets alone:
  // 1311 / 1024 raises red by 28%, while green and blue fall by about 15%.
  const ChannelGains first = GainsTowardTargets(MeasureBucketRatios(grey.plane()));
  EXPECT_EQ((std::array{first[0][107], first[1][107], first[2][107]}),
            (std::array{1311, 870, 881}));

  const ChannelGains gains = AnalyzeWhiteBalance(grey.plane());
  for (const GainCurve& curve : gains) {
    EXPECT_EQ(curve[0], 1024);
    // From level 230 up the gain is exactly one, so that highlights keep their colour.
    for (int level = 230; level < 256; ++level) ASSERT_EQ(curve[level], 1024) << level;
  }
  EXPECT_GT(gains[0][100], 1024) << "red up";
  EXPECT_LT(gains[2][100], 1024) << "blue down";
}

// A dark teal face whose near-grey pixels hold almost no red: one in ten has red 1, the rest 0, so
// that red's ratio is 1 / 1024 and its gain over a thousand.
RgbCopy DarkTealWithATraceOfRed() {
  RgbCopy copy(100, 100, {0, 135, 135});
  for (size_t i = 0; i < copy.bytes().size(); i += 3) {
    // 7 and 10 share no factor, so this picks every tenth pixel, 1000 of the 10000.
    copy.bytes()[i] = (i / 3 * 7) % 10 == 0 ? 1 : 0;
  }
  return copy;
}

TEST(WhiteBalance, TakesAnAlmostAbsentChannelUpByTheTrueProductOfThePasses) {
  RgbCopy teal = DarkTealWithATraceOfRed();
  const ChannelGains first = GainsTowardTargets(MeasureBucketRatios(teal.plane()));
  // One pass is already held at the limit for a bucket, so a larger gain below can only come from
  // multiplying the passes.
  EXPECT_EQ(first[0][107], kMaxBucketGain);

  const GainCurve red = AnalyzeWhiteBalance(teal.plane())[0];
  // 32 bits would hold neither the product of the passes nor the dark end's parabola.
  ASSERT_GT(red[107], INT32_MAX / kOneQ10);
  ASSERT_GT(red[70], INT32_MAX / Square(70));
  EXPECT_LE(red[107], kMaxGain);
  for (int x = 0; x < 70; ++x) {
    // The dark end is a parabola from 1024 at level 0 to the gain at 70, where x * x is 4900; at
    // 35 a quarter of the extra gain applies. The product is formed before the division, so it has
    // to be 64 bits wide.
    ASSERT_EQ(red[x], (int64_t{red[70]} - 1024) * x * x / 4900 + 1024) << x;
  }
  for (int x = 191; x < 230; ++x) {
    // The bright end is a straight line over 40 levels, from the gain at 190 down to 1024 at 230;
    // level 210 is halfway.
    ASSERT_EQ(red[x], red[190] + (x - 190) * (1024 - int64_t{red[190]}) / 40) << x;
  }
  ChannelGains gains = {red, kUnityGain, kUnityGain};
  // Red alone is enough for the lowest grade, with green and blue at unity.
  EXPECT_EQ(WhiteBalanceGrade(gains), 1);
}

TEST(Grades, RateTheDistanceFromDoingNothing) {
  // Identity curves with levels 1 and 254 change next to nothing, which rates 5. The lowest grade,
  // 1, stands for the strongest correction.
  ExposureCurves curves = {kIdentityLut, kIdentityLut, 1, 1, 254};
  EXPECT_EQ(ExposureGrade(curves), 5);
  curves = {kBrightenCurve, kBrightenCurve, 50, 50, 230};
  EXPECT_EQ(ExposureGrade(curves), 1);

  const ChannelGains unity = {kUnityGain, kUnityGain, kUnityGain};
  EXPECT_EQ(WhiteBalanceGrade(unity), 5);
  ChannelGains off = unity;
  // 80 / 1024 is a change of about 8%, in the same direction for all three channels.
  for (GainCurve& curve : off) curve.fill(1024 + 80);
  EXPECT_EQ(WhiteBalanceGrade(off), 1);
}

TEST(BandPlan, CutsAboutAHundredRowsOnWholeCells) {
  const struct {
    int height;
    // A mask cell covers 1 << shift rows, so with a shift of 2 every end but the last is a
    // multiple of 4. The last is the image height: 203 leaves three rows over, which the final
    // band takes.
    int shift;
    // Rounds ends down to even rows where needed: 101 becomes 100 and 303 becomes 302, while 202
    // stays.
    bool evenRows;
    std::vector<int> ends;
  } cases[] = {
      {400, 0, false, {101, 202, 303, 400}},
      {400, 0, true, {100, 202, 302, 400}},
      {99, 2, false, {99}},
      {203, 2, false, {100, 200, 203}},
      {1002, 2, true, {104, 208, 312, 416, 520, 624, 728, 832, 936, 1002}},
  };
  for (const auto& [height, shift, evenRows, ends] : cases) {
    const BandPlan plan(height, shift, evenRows);
    std::vector<int> found;
    int first = 0;
    for (int i = 0; i < plan.count(); ++i) {
      // Each band starts where the one before ended, so no row is skipped or corrected twice.
      EXPECT_EQ(plan.band(i).first, first) << height;
      first = plan.band(i).end;
      found.push_back(first);
    }
    EXPECT_EQ(found, ends) << height << ' ' << shift;
  }
}

// A grey frame whose mask and tables are chosen by the test.
class BandCorrection : public testing::Test {
 protected:
  // The same red gain at each level, so that the outcome doesn't depend on which level a pixel
  // looks up.
  static ChannelGains RedGain(int32_t red) {
    ChannelGains gains = {kUnityGain, kUnityGain, kUnityGain};
    gains[0].fill(red);
    return gains;
  }

  Frame Corrected(const Frame& source, const ToneLut& whole, const ToneLut& face, int maskValue,
                  int shift, int whiteBalance = 0, const ChannelGains& gains = RedGain(1200)) {
    // Corrects a copy, which leaves the source for the tests to compare with.
    Frame frame = source;
    // Only whole cells have a sample, as in the operation's mask, but there is at least one.
    mask_ = GrayImage::Filled(
        DefaultHeap(), {std::max(frame.width() >> shift, 1), std::max(frame.height() >> shift, 1)},
        static_cast<uint8_t>(maskValue));
    const auto tables = std::make_unique<CorrectionTables>(whole, face, 255, gains);
    // Holds a bare pointer to the tables, which therefore have to live until the last band is
    // done.
    const Correction correction = {*frame.image(), tables.get(), mask_, shift, whiteBalance};
    // Where two rows share a chroma row, bands have to end on even rows, or two bands would both
    // work on that chroma.
    const BandPlan plan(frame.height(), shift, ChromaShiftY(frame.format()) != 0);
    for (int i = 0; i < plan.count(); ++i) {
      CorrectBand(correction, plan.band(i).first, plan.band(i).end);
    }
    return frame;
  }

  GrayImage mask_;
};

TEST_F(BandCorrection, CorrectsEveryPixelUpToTheLastColumnAndRow) {
  // With the same table for whole and face the mask has no say, so a pixel that differs from the
  // first was missed or treated differently.
  const ToneLut brighter = ToneLutOf([](int v) { return v + 40; });
  for (const ImageFormat format : support::kBeautifierFormats) {
    if (format == FORMAT_NV21) continue;  // The operation shows it as FORMAT_NV12.
    // At a shift of 2 the first size has 250 by 50 samples, which leaves two columns and three
    // rows without their own. The last has no whole row of cells, 3 >> 2 being 0, and gets the
    // single sample.
    for (const Size size : {Size{1002, 203}, Size{37, 5}, Size{6, 3}}) {
      const Frame source(Picture(size.width, size.height, {100, 100, 100}), format);
      const Frame frame = Corrected(source, brighter, brighter, 128, 2);
      const uint8_t expected = frame.luma(0, 0);
      EXPECT_GT(expected, source.luma(0, 0) + 30);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          ASSERT_EQ(frame.luma(x, y), expected) << support::FormatName(format) << ' ' << size.width
                                                << 'x' << size.height << " at " << Point{x, y};
        }
      }
    }
  }
}

TEST_F(BandCorrection, BlendsTheTablesByTheMask) {
  const Frame source(Picture(64, 64, {100, 100, 100}), FORMAT_YUV444P);
  const ToneLut whole = ToneLutOf([](int v) { return v + 20; });
  const ToneLut face = ToneLutOf([](int v) { return v + 60; });
  const int base = source.luma(0, 0);
  // Without white balance the default red gain of 1200 must not show.
  EXPECT_NEAR(Corrected(source, kIdentityLut, kIdentityLut, 0, 0).luma(9, 9), base, 1);
  EXPECT_NEAR(Corrected(source, whole, face, 0, 0).luma(9, 9), base + 20, 1);
  // Half the mask takes half of each table: 20 + (60 - 20) * 128 / 255 is about 40.
  EXPECT_NEAR(Corrected(source, whole, face, 128, 1).luma(9, 9), base + 40, 1);
  EXPECT_NEAR(Corrected(source, whole, face, 255, 2).luma(9, 9), base + 60, 2);

  const Frame balanced = Corrected(source, kIdentityLut, kIdentityLut, 0, 0, 128);
  EXPECT_NEAR(balanced.luma(9, 9), base, 1) << "white balance keeps the luma";
  // Sample 2 is the V plane, which rises with red.
  EXPECT_GT(balanced.sample(2, 9, 9), source.sample(2, 9, 9) + 2) << "and adds red";
}

TEST_F(BandCorrection, BalancesWithTheLargestGainsThatTheAnalysisGives) {
  // Red of 40 taken up by the largest gain passes every limit: the anchor's balanced luma is far
  // above 255, so that its colour is scaled by the exposed luma / 255 and stays bright red. Its
  // neighbour keeps the exposed luma.
  const Frame source(Picture(8, 8, {40, 90, 90}), FORMAT_YUYV);
  const Frame balanced = Corrected(source, kIdentityLut, kIdentityLut, 0, 0, 89, RedGain(kMaxGain));
  EXPECT_EQ(balanced.luma(2, 2), 255);
  EXPECT_EQ(balanced.luma(3, 2), Corrected(source, kIdentityLut, kIdentityLut, 0, 0).luma(3, 2));
  // The two pixels of a YUYV pair share one U and one V, so columns 2 and 3 both get this colour,
  // driven to the ends of the byte range.
  EXPECT_EQ(balanced.sample(1, 2, 2), 0);
  EXPECT_EQ(balanced.sample(2, 2, 2), 255);

  // Gains that 32 bits can take give the same bytes in 64.
  Picture ramp(64, 64, {0, 0, 0});
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Red and green stop at 4 * 63 = 252, short of level 255.
      ramp.at(x, y) = {static_cast<uint8_t>(4 * x), static_cast<uint8_t>(4 * y), 128};
    }
  }
  const Frame colours(ramp, FORMAT_YUV444P);
  // One green entry above kNarrowGain is enough to call for 64 bits. No pixel looks it up, so both
  // runs apply equal gains and have to agree byte for byte.
  ChannelGains wide = RedGain(2048);
  wide[1][255] = kNarrowGain + 1;  // A level that none of the colours has.
  EXPECT_TRUE(Corrected(colours, kIdentityLut, kIdentityLut, 0, 0, 89, RedGain(2048)) ==
              Corrected(colours, kIdentityLut, kIdentityLut, 0, 0, 89, wide));
}

}  // namespace
}  // namespace mirel
