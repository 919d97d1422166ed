// Integral images of luma and of squared luma, from which every classifier of the detector reads
// its pixel sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirel/types.h"

namespace mirel::detector {

// A frame buffer record of u32 elements; width is also the row stride. The element at (x, y)
// holds the inclusive sum over [x0..x] x [y0..y] of the rectangle that was built, with no zero
// row or column: the sum over [a..b] x [c..d] is I(b,d) - I(a-1,d) - I(b,c-1) + I(a-1,c-1), a
// term on column x0 - 1 or row y0 - 1 counting as 0. Elements outside the built rectangle keep
// what an earlier build left there. Sums wrap modulo 2^32.
struct IntegralImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t* data = nullptr;
};

// The summed value of a pixel is T(p): toneCurve[p], or p itself when toneCurve is null.
//
// I(x, y) = sum of T(p) over [x0..x] x [y0..y]. With continueRows the first row adds the
// destination row y0 - 1, which must hold the sums of the same columns (a band that continues
// an earlier build); pass it only with y0 > 0. An empty rectangle writes nothing. srcStride is in
// bytes, dstStride in elements.
void BuildIntegralImage(uint32_t srcStride, const uint8_t* src, uint32_t dstStride, uint32_t* dst,
                        const uint8_t* toneCurve, const Rect& rect, bool continueRows);

// Q(x, y) = sum over y' = y0..y of (R(x, y') >> shift), where R(x, y') = sum of T(p)^2 over
// [x0..x] of row y'. The shift acts on each row's running prefix, so that a frame of up to
// 66051 << shift pixels never overflows.
void BuildSquaredIntegralImage(uint32_t srcStride, const uint8_t* src, uint32_t dstStride,
                               uint32_t* dst, uint32_t shift, const uint8_t* toneCurve,
                               const Rect& rect, bool continueRows);

// Both images of a small patch in one pass; the same values as the two builders above.
void BuildPatchIntegralImages(uint32_t srcStride, const uint8_t* src, uint32_t dstStride,
                              uint32_t* sumDst, uint32_t* squaresDst, uint32_t shift,
                              const uint8_t* toneCurve, const Rect& rect);

// The squared-sum shift of a frame of `pixels` pixels: 0 up to 66051 pixels (66051 * 255^2 is
// the largest such total below 2^32), else the smallest s in 1..10 with pixels >> s <= 66051,
// else 11.
uint32_t SquaredSumShift(uint32_t pixels);

// 2^30 / scale^2 (u32 product, integer division) for a Q10 scale; 1 when the scale is 0 or the
// quotient is 0. Scale 1024 gives 1024.
uint32_t ScaleNormaliser(uint32_t scale);

// Whether the maps of `region` can be built on a working image of width x height: x >= 0,
// y >= 0, x + w - 1 < width and y + h - 1 < height, the two sums in u32 arithmetic (so a region
// of width 0 at x = 0 is refused, one at x > 0 passes and builds nothing).
bool FeatureMapRegionFits(const Rect& region, uint32_t width, uint32_t height);

// The rows of `region` that one video frame builds. Of the region's pixel offsets 0..A
// (A = w * h - 1), with f frames since the last full scan, work percentage B and P = B / 100:
// start = f <= P ? A * (100 * f) / B : A; end = f < P ? A * (100 * (f + 1)) / B : A; the band
// runs from row start / w to row end / w. Consecutive bands share their boundary row.
struct FeatureMapBand {
  Rect rows;
  bool continueRows;  // The band starts below the region's first row.
};
FeatureMapBand VideoFeatureMapBand(const Rect& region, uint32_t framesSinceFullScan,
                                   uint32_t workPercentage);

// The luma part of the feature maps of a frame: the sum and squared images of `band`, read from
// the working image's luma plane (stride = width), through the frame's tone curve (or none).
// The detector's map build adds the colour part and the video set exchange around it.
void BuildLumaMaps(const uint8_t* luma, uint32_t width, const uint8_t* toneCurve,
                   uint32_t squaredSumShift, const FeatureMapBand& band, IntegralImage& sum,
                   IntegralImage& squares);

}  // namespace mirel::detector
