/*
 * Turns luma bytes into two-dimensional running sums of toned values and of their squares: each
 * output element is the prefix of its own row plus the element directly above. The frame builders
 * can continue from rows that an earlier call left, while the patch builder fills both images in
 * one pass and starts afresh. VideoFeatureMapBand picks the rows for a frame and BuildLumaMaps
 * passes them to both frame builders. Bands must be built from top to bottom, because one that
 * starts lower down reads the sums above it.
 */
#include "detector/cascade/integral_image.h"

namespace mirel::detector {
namespace {

// The tone curve, or the identity.
struct Tone {
  const uint8_t* curve;
  uint32_t operator()(uint8_t p) const { return curve ? curve[p] : p; }
};

// One row of the sum image: I(x, y) = r(x) + above(x). `above` is null on the first row of a
// build that does not continue an earlier one.
void SumRow(const uint8_t* src, uint32_t* dst, const uint32_t* above, uint32_t width, Tone tone) {
  uint32_t r = 0;
  if (above) {
    for (uint32_t x = 0; x < width; ++x) {
      r += tone(src[x]);
      dst[x] = r + above[x];
    }
  } else {
    for (uint32_t x = 0; x < width; ++x) {
      r += tone(src[x]);
      dst[x] = r;
    }
  }
}

// One row of the squared image: Q(x, y) = (r2(x) >> shift) + above(x).
void SquaresRow(const uint8_t* src, uint32_t* dst, const uint32_t* above, uint32_t width,
                uint32_t shift, Tone tone) {
  uint32_t r2 = 0;
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = tone(src[x]);
    r2 += v * v;
    // The shift acts on the prefix, not on each square, so small values still count: with shift 2
    // and squares 3 and 3 the prefixes 3 and 6 give 0 and 1, where shifting each square would give
    // 0 twice.
    dst[x] = (r2 >> shift) + (above ? above[x] : 0);
  }
}

struct RowWalk {
  const uint8_t* src;
  uint32_t* dst;
  uint32_t width;
  uint32_t height;
};

RowWalk Walk(uint32_t srcStride, const uint8_t* src, uint32_t dstStride, uint32_t* dst,
             const Rect& rect) {
  const auto x = static_cast<uint32_t>(rect.x);
  const auto y = static_cast<uint32_t>(rect.y);
  // Source and destination share the same coordinates, each with its own stride. Widening y first
  // keeps the offset from wrapping in 32 bits.
  return {src + size_t{y} * srcStride + x, dst + size_t{y} * dstStride + x,
          static_cast<uint32_t>(rect.width), static_cast<uint32_t>(rect.height)};
}

}  // namespace

void BuildIntegralImage(uint32_t srcStride, const uint8_t* src, uint32_t dstStride, uint32_t* dst,
                        const uint8_t* toneCurve, const Rect& rect, bool continueRows) {
  // Must come before Walk, whose cast to unsigned would turn a negative size into a huge count.
  if (rect.width <= 0 || rect.height <= 0) return;
  const RowWalk walk = Walk(srcStride, src, dstStride, dst, rect);
  for (uint32_t row = 0; row < walk.height; ++row) {
    uint32_t* out = walk.dst + size_t{row} * dstStride;
    const uint32_t* above = row > 0 || continueRows ? out - dstStride : nullptr;
    SumRow(walk.src + size_t{row} * srcStride, out, above, walk.width, Tone{toneCurve});
  }
}

void BuildSquaredIntegralImage(uint32_t srcStride, const uint8_t* src, uint32_t dstStride,
                               uint32_t* dst, uint32_t shift, const uint8_t* toneCurve,
                               const Rect& rect, bool continueRows) {
  if (rect.width <= 0 || rect.height <= 0) return;
  const RowWalk walk = Walk(srcStride, src, dstStride, dst, rect);
  for (uint32_t row = 0; row < walk.height; ++row) {
    uint32_t* out = walk.dst + size_t{row} * dstStride;
    const uint32_t* above = row > 0 || continueRows ? out - dstStride : nullptr;
    SquaresRow(walk.src + size_t{row} * srcStride, out, above, walk.width, shift, Tone{toneCurve});
  }
}

void BuildPatchIntegralImages(uint32_t srcStride, const uint8_t* src, uint32_t dstStride,
                              uint32_t* sumDst, uint32_t* squaresDst, uint32_t shift,
                              const uint8_t* toneCurve, const Rect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  const RowWalk sums = Walk(srcStride, src, dstStride, sumDst, rect);
  const RowWalk squares = Walk(srcStride, src, dstStride, squaresDst, rect);
  const Tone tone{toneCurve};
  for (uint32_t row = 0; row < sums.height; ++row) {
    const uint8_t* in = sums.src + size_t{row} * srcStride;
    uint32_t* sum = sums.dst + size_t{row} * dstStride;
    uint32_t* square = squares.dst + size_t{row} * dstStride;
    const uint32_t* sumAbove = row > 0 ? sum - dstStride : nullptr;
    // The first row adds nothing from above even when rect.y > 0, so whatever lies over the patch
    // in the destination is ignored.
    const uint32_t* squareAbove = row > 0 ? square - dstStride : nullptr;
    uint32_t r = 0;
    uint32_t r2 = 0;
    for (uint32_t x = 0; x < sums.width; ++x) {
      const uint32_t v = tone(in[x]);
      r += v;
      r2 += v * v;
      sum[x] = r + (sumAbove ? sumAbove[x] : 0);
      square[x] = (r2 >> shift) + (squareAbove ? squareAbove[x] : 0);
    }
  }
}

uint32_t SquaredSumShift(uint32_t pixels) {
  constexpr uint32_t kMostPixels = 66051;
  constexpr uint32_t kLargestShift = 11;
  // For 1920 x 1080, 2073600 >> 4 is 129600, still too many, and 2073600 >> 5 is 64800, so the
  // shift is 5.
  uint32_t shift = 0;
  while (shift < kLargestShift && (pixels >> shift) > kMostPixels) ++shift;
  return shift;
}

uint32_t ScaleNormaliser(uint32_t scale) {
  const uint32_t square = scale * scale;
  // Guards the division, also for a scale such as 65536 whose square wraps to 0.
  if (square == 0) return 1;
  const uint32_t normaliser = (1u << 30) / square;
  return normaliser == 0 ? 1 : normaliser;
}

bool FeatureMapRegionFits(const Rect& region, uint32_t width, uint32_t height) {
  // Negative origins must go first, as the unsigned sums below could wrap back into range: x = -1
  // with width 2 gives lastX 0.
  if (region.x < 0 || region.y < 0) return false;
  const uint32_t lastX = static_cast<uint32_t>(region.x) + static_cast<uint32_t>(region.width) - 1;
  const uint32_t lastY = static_cast<uint32_t>(region.y) + static_cast<uint32_t>(region.height) - 1;
  return lastX < width && lastY < height;
}

FeatureMapBand VideoFeatureMapBand(const Rect& region, uint32_t framesSinceFullScan,
                                   uint32_t workPercentage) {
  const auto w = static_cast<uint32_t>(region.width);
  const uint32_t last = w * static_cast<uint32_t>(region.height) - 1;
  const uint32_t f = framesSinceFullScan;
  // Keeps the divisions below defined when the percentage is 0.
  const uint32_t b = workPercentage == 0 ? 1 : workPercentage;
  const uint32_t p = b / 100;
  const uint32_t start = f <= p ? last * (100 * f) / b : last;
  // With a 10 x 10 region (last = 99) and b = 400, frames 0 to 3 end at offsets 24, 49, 74 and 99,
  // giving rows 0..2, 2..4, 4..7 and 7..9. From frame 4 on, start and end both equal last, so just
  // row 9 is rebuilt. Below 100 percent p is 0 and frame 0 covers the whole region.
  const uint32_t end = f < p ? last * (100 * (f + 1)) / b : last;
  const uint32_t top = w == 0 ? 0 : start / w;
  const uint32_t bottom = w == 0 ? 0 : end / w;
  // An offset may fall in the middle of a row, but rows are built whole, so the next band rebuilds
  // the shared row from the finished one above it. When top is 0 the sums restart at the region's
  // first row.
  return {{region.x, region.y + static_cast<int32_t>(top), region.width,
           static_cast<int32_t>(bottom - top + 1)},
          top != 0};
}

void BuildLumaMaps(const uint8_t* luma, uint32_t width, const uint8_t* toneCurve,
                   uint32_t squaredSumShift, const FeatureMapBand& band, IntegralImage& sum,
                   IntegralImage& squares) {
  // Both images get the same band and so stay in step. Tone curve and shift must stay the same
  // across the bands of one region, since later rows add to sums made with the earlier values.
  BuildIntegralImage(width, luma, sum.width, sum.data, toneCurve, band.rows, band.continueRows);
  BuildSquaredIntegralImage(width, luma, squares.width, squares.data, squaredSumShift, toneCurve,
                            band.rows, band.continueRows);
}

}  // namespace mirel::detector
