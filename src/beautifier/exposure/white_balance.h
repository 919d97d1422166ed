// White balance, measured on the middle of a face: how far each channel's mean is from where skin
// and greys should have it, at six ranges of brightness.
#pragma once

#include <array>
#include <cstdint>

#include "image/plane.h"

namespace mirel {

inline constexpr int kGreyBuckets = 6;

// For each of R, G and B, the ratio of the channel's mean to the grey mean (R + G + B) / 3 of the
// pixels in each bucket of grey levels, in Q10.
using BucketRatios = std::array<std::array<int32_t, kGreyBuckets>, 3>;

// A gain in Q10 for each grey level (R + G + B) / 3 of a pixel. A bucket of near-grey pixels that
// hold almost none of a channel has a ratio as small as 1 / 1024 and a gain of up to 1311 (the
// largest target) times 1024; the two passes' product is at most the square of that, over 1024,
// which still fits in 32 bits, but its products with levels and pixels do not.
inline constexpr int32_t kMaxBucketGain = 1311 * 1024;
inline constexpr int64_t kMaxGain = int64_t{kMaxBucketGain} * kMaxBucketGain >> 10;
static_assert(kMaxGain <= INT32_MAX);
using GainCurve = std::array<int32_t, 256>;
using ChannelGains = std::array<GainCurve, 3>;

inline constexpr GainCurve kUnityGain = [] {
  GainCurve curve{};
  curve.fill(1024);
  return curve;
}();

// Over the pixels of a FORMAT_RGB24 plane (three bytes a pixel) that are near grey. A bucket with
// too few of them gets the target ratios, so that it ends with unity gain.
BucketRatios MeasureBucketRatios(ConstGrayView rgb);

// Gains that take each bucket's ratios to the targets, each ratio first kept within 0.15 of its
// neighbour's, and interpolated between the buckets' centres.
ChannelGains GainsTowardTargets(BucketRatios ratios);

// Two passes of the above, the second on the plane as the first corrects it (with each pixel's luma
// kept), multiplied, and eased to unity at both ends of the grey range.
ChannelGains AnalyzeWhiteBalance(GrayView rgb);

}  // namespace mirel
