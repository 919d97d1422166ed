/*
 * Checks the integral image builders on a 5 x 3 source small enough to add up by hand, then the
 * integer helpers that pick a shift, a scale factor, a region or a band of rows. The builder tests
 * start from tables filled with a marker, so a write outside the rectangle shows as well as a
 * wrong sum. Literal numbers pin the plain and the squared builder; the patch builder is then held
 * to what those two write.
 */
#include "detector/cascade/integral_image.h"

#include <array>
#include <vector>

#include "base/geometry.h"
#include "tests/testing.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kUntouched = 0xdeadbeef;

// Rows 1, 2, 3 and 4, 5, 6 under the rectangle (1, 1, 3, 2) of a 5 x 3 source.
struct SmallFrame : testing::Test {
  std::array<uint8_t, 15> source = {9, 9, 9, 9, 9, 9, 1, 2, 3, 9, 9, 4, 5, 6, 9};
  std::vector<uint32_t> sums = std::vector<uint32_t>(15, kUntouched);
  std::vector<uint32_t> squares = std::vector<uint32_t>(15, kUntouched);
  const Rect rect = {1, 1, 3, 2};

  // Cells are numbered y * 5 + x, so rect covers 6 to 8 and 11 to 13. OutsideUntouched lists the
  // other nine; both lists must follow rect if it moves.
  std::vector<uint32_t> Inner(const std::vector<uint32_t>& image) const {
    return {image[6], image[7], image[8], image[11], image[12], image[13]};
  }
  bool OutsideUntouched(const std::vector<uint32_t>& image) const {
    for (int i : {0, 1, 2, 3, 4, 5, 9, 10, 14})
      if (image[i] != kUntouched) return false;
    return true;
  }
};

TEST_F(SmallFrame, BuildsInclusiveSumsAndShiftedRowSquares) {
  BuildIntegralImage(5, source.data(), 5, sums.data(), nullptr, rect, false);
  BuildSquaredIntegralImage(5, source.data(), 5, squares.data(), 0, nullptr, rect, false);
  EXPECT_EQ(Inner(sums), (std::vector<uint32_t>{1, 3, 6, 5, 12, 21}));
  EXPECT_EQ(Inner(squares), (std::vector<uint32_t>{1, 5, 14, 17, 46, 91}));
  EXPECT_TRUE(OutsideUntouched(sums));
  EXPECT_TRUE(OutsideUntouched(squares));

  BuildSquaredIntegralImage(5, source.data(), 5, squares.data(), 1, nullptr, rect, false);
  // The shift applies to a row's running total before the row above is added. The middle of the
  // second row is (41 >> 1) + 2 = 22, where shifting the whole 46 would give 23.
  EXPECT_EQ(Inner(squares), (std::vector<uint32_t>{0, 2, 7, 8, 22, 45}));
}

TEST_F(SmallFrame, PatchBuilderMatchesTheFrameBuilders) {
  std::array<uint8_t, 256> curve;
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint32_t> patchSums(15, kUntouched), patchSquares(15, kUntouched);
  BuildIntegralImage(5, source.data(), 5, sums.data(), curve.data(), rect, false);
  BuildSquaredIntegralImage(5, source.data(), 5, squares.data(), 3, curve.data(), rect, false);
  BuildPatchIntegralImages(5, source.data(), 5, patchSums.data(), patchSquares.data(), 3,
                           curve.data(), rect);
  EXPECT_EQ(patchSums, sums);
  EXPECT_EQ(patchSquares, squares);
  EXPECT_EQ(sums[6], 254u);
}

TEST_F(SmallFrame, ContinuesFromTheRowAboveAndSkipsEmptyRectangles) {
  sums[1] = 100;
  sums[2] = 200;
  sums[3] = 300;
  // With true the totals already in row 0 are added: 100 + 1, 200 + 3, 300 + 6. With false the
  // next build starts afresh, so cell 13 is 4 + 5 + 6 = 15 and not 306 + 15.
  BuildIntegralImage(5, source.data(), 5, sums.data(), nullptr, {1, 1, 3, 1}, true);
  EXPECT_EQ((std::vector<uint32_t>{sums[6], sums[7], sums[8]}),
            (std::vector<uint32_t>{101, 203, 306}));
  BuildIntegralImage(5, source.data(), 5, sums.data(), nullptr, {1, 2, 3, 1}, false);
  EXPECT_EQ(sums[13], 15u);

  std::vector<uint32_t> empty(15, kUntouched);
  BuildIntegralImage(5, source.data(), 5, empty.data(), nullptr, {1, 1, 0, 2}, false);
  BuildSquaredIntegralImage(5, source.data(), 5, empty.data(), 0, nullptr, {1, 1, 3, 0}, false);
  EXPECT_EQ(empty, std::vector<uint32_t>(15, kUntouched));
}

TEST(SquaredSumShift, KeepsEveryFrameTotalWithin32Bits) {
  EXPECT_EQ(SquaredSumShift(320 * 240), 1u);
  EXPECT_EQ(SquaredSumShift(256 * 256), 0u);
  // At 255^2 = 65025 a pixel, 66051 pixels total 4294966275, which fits in 32 bits; one more gives
  // 4295031300, which does not.
  EXPECT_EQ(SquaredSumShift(66051), 0u);
  EXPECT_EQ(SquaredSumShift(66052), 1u);
  EXPECT_EQ(SquaredSumShift(640 * 480), 3u);
  EXPECT_EQ(SquaredSumShift(0xffffffff), 11u);
}

TEST(ScaleNormaliser, IsTheInverseSquareOfTheScale) {
  EXPECT_EQ(ScaleNormaliser(0), 1u);
  EXPECT_EQ(ScaleNormaliser(1024), 1024u);
  // 1024 stands for scale 1, and 2^30 / 1536^2 = 455.1 is rounded down.
  EXPECT_EQ(ScaleNormaliser(1536), 455u);
  EXPECT_EQ(ScaleNormaliser(40000), 1u);  // 40000^2 > 2^30 but fits in 32 bits.
}

TEST(FeatureMapRegion, MustLieInsideTheWorkingImage) {
  EXPECT_TRUE(FeatureMapRegionFits({0, 0, 320, 240}, 320, 240));
  EXPECT_FALSE(FeatureMapRegionFits({-1, 0, 10, 10}, 320, 240));
  EXPECT_FALSE(FeatureMapRegionFits({0, 0, 321, 240}, 320, 240));
  // A zero width gives false at x 0 but true at x 5, so a true result does not prove that the
  // region holds pixels.
  EXPECT_FALSE(FeatureMapRegionFits({0, 0, 0, 10}, 320, 240));
  EXPECT_TRUE(FeatureMapRegionFits({5, 0, 0, 10}, 320, 240));
}

TEST(VideoFeatureMapBand, BuildsTheWholeRegionOnceThenItsLastRow) {
  const Rect region = {4, 6, 100, 50};
  const FeatureMapBand full = VideoFeatureMapBand(region, 0, 100);
  EXPECT_EQ(full.rows, region);
  EXPECT_FALSE(full.continueRows);
  const FeatureMapBand later = VideoFeatureMapBand(region, 1, 100);
  // The last row of the region is 6 + 50 - 1 = 55.
  EXPECT_EQ(later.rows, (Rect{4, 55, 100, 1}));
  EXPECT_TRUE(later.continueRows);
}

}  // namespace
}  // namespace mirel::detector
