#include "beautifier/exposure/white_balance.h"

#include <algorithm>
#include <cstdlib>

#include "beautifier/exposure/rgb.h"

namespace mirel {
namespace {

// By channel and bucket: the skin-toned ratios that a face is corrected toward.
constexpr BucketRatios kChannelTargetRatios = {{
    {1270, 1311, 1311, 1270, 1198, 1075},
    {870, 870, 870, 870, 870, 922},
    {727, 717, 881, 860, 911, 922},
}};
static_assert(std::ranges::all_of(kChannelTargetRatios, [](const auto& targets) {
  return std::ranges::max(targets) * kOneQ10 <= kMaxBucketGain;
}));

// Buckets 0..41, 42..84, 85..127, 128..170, 171..213 and 214..255 of grey levels.
constexpr std::array<int, kGreyBuckets + 2> kBucketKnots = {0, 21, 64, 107, 150, 193, 235, 256};

constexpr int BucketOf(int grey) { return grey < 42 ? 0 : std::min((grey - 42) / 43 + 1, 5); }

// A pixel counts when |R - m| + |G - m| + |B - m| < 190.
constexpr int kGreyDistance = 190;

// A ratio differs from its neighbour's by at most 0.15, working outward from bucket 2.
constexpr int kNeighbourLimit = 154;

void LimitToNeighbours(std::array<int32_t, kGreyBuckets>& ratios) {
  const auto limit = [&](int k, int neighbour) {
    ratios[k] = std::clamp(ratios[k], ratios[neighbour] - kNeighbourLimit,
                           ratios[neighbour] + kNeighbourLimit);
  };
  for (int k = 3; k < kGreyBuckets; ++k) limit(k, k - 1);
  for (int k = 1; k >= 0; --k) limit(k, k + 1);
}

// Linear between the buckets' centres, flat beyond the first and the last.
GainCurve InterpolateBuckets(const std::array<int32_t, kGreyBuckets>& gains) {
  std::array<int32_t, kGreyBuckets + 2> values;
  values[0] = gains[0];
  std::ranges::copy(gains, values.begin() + 1);
  values.back() = gains.back();
  GainCurve curve;
  for (size_t i = 0; i + 1 < kBucketKnots.size(); ++i) {
    const int width = kBucketKnots[i + 1] - kBucketKnots[i];
    for (int x = kBucketKnots[i]; x < kBucketKnots[i + 1]; ++x) {
      curve[x] = values[i] + (values[i + 1] - values[i]) * (x - kBucketKnots[i]) / width;
    }
  }
  return curve;
}

// c' = c * gain(m), and then all three scaled so that the luma is as before.
void CorrectPixels(GrayView rgb, const ChannelGains& gains) {
  for (int y = 0; y < rgb.height; ++y) {
    uint8_t* pixel = rgb.row(y);
    for (int x = 0; x < rgb.width / 3; ++x, pixel += 3) {
      const RgbPixel before = {pixel[0], pixel[1], pixel[2]};
      const int grey = (before.r + before.g + before.b) / 3;
      std::array<int32_t, 3> after;
      for (int c = 0; c < 3; ++c) {  // Within kMaxBucketGain * 255.
        after[c] = ClampToByte(RoundShiftUp<10>(gains[c][grey] * pixel[c]));
      }
      const int32_t lumaAfter = LumaOfRgb({after[0], after[1], after[2]});
      const int32_t lumaBefore = LumaOfRgb(before);
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<uint8_t>(
            lumaAfter == 0 ? after[c] : std::min(after[c] * lumaBefore / lumaAfter, 255));
      }
    }
  }
}

// From unity at 0 along a parabola up to level 70; from level 190 linearly to unity at 230.
void EaseEnds(GainCurve& curve) {
  constexpr int kDarkEnd = 70;
  constexpr int kBrightStart = 190;
  constexpr int kBrightEnd = 230;
  // Each value lies between unity and the end's, but the products before the divisions need 64
  // bits.
  const int64_t dark = curve[kDarkEnd] - kOneQ10;
  for (int x = 0; x < kDarkEnd; ++x) {
    curve[x] = static_cast<int32_t>(dark * Square(x) / Square(kDarkEnd) + kOneQ10);
  }
  const int64_t bright = kOneQ10 - curve[kBrightStart];
  for (int x = kBrightStart + 1; x < kBrightEnd; ++x) {
    curve[x] = static_cast<int32_t>(curve[kBrightStart] +
                                    (x - kBrightStart) * bright / (kBrightEnd - kBrightStart));
  }
  std::fill(curve.begin() + kBrightEnd, curve.end(), kOneQ10);
}

}  // namespace

BucketRatios MeasureBucketRatios(ConstGrayView rgb) {
  std::array<uint32_t, kGreyBuckets> count{};
  std::array<uint64_t, kGreyBuckets> greySum{};
  std::array<std::array<uint64_t, kGreyBuckets>, 3> channelSum{};
  for (int y = 0; y < rgb.height; ++y) {
    const uint8_t* pixel = rgb.row(y);
    for (int x = 0; x < rgb.width / 3; ++x, pixel += 3) {
      const int grey = (pixel[0] + pixel[1] + pixel[2]) / 3;
      const int spread =
          std::abs(pixel[0] - grey) + std::abs(pixel[1] - grey) + std::abs(pixel[2] - grey);
      if (spread >= kGreyDistance) continue;
      const int k = BucketOf(grey);
      ++count[k];
      greySum[k] += grey;
      for (int c = 0; c < 3; ++c) channelSum[c][k] += pixel[c];
    }
  }

  uint32_t total = 0;
  for (const uint32_t n : count) total += n;
  BucketRatios ratios = kChannelTargetRatios;
  for (int k = 0; k < kGreyBuckets; ++k) {
    if (count[k] <= total >> 7) continue;  // No more than 1/128 of the pixels.
    for (int c = 0; c < 3; ++c) {
      ratios[c][k] =
          greySum[k] == 0 ? 0 : static_cast<int32_t>((channelSum[c][k] << 10) / greySum[k]);
    }
  }
  return ratios;
}

ChannelGains GainsTowardTargets(BucketRatios ratios) {
  ChannelGains gains;
  for (int c = 0; c < 3; ++c) {
    LimitToNeighbours(ratios[c]);
    std::array<int32_t, kGreyBuckets> bucketGains;
    for (int k = 0; k < kGreyBuckets; ++k) {
      bucketGains[k] =
          ratios[c][k] == 0 ? kOneQ10 : kChannelTargetRatios[c][k] * kOneQ10 / ratios[c][k];
    }
    gains[c] = InterpolateBuckets(bucketGains);
  }
  return gains;
}

ChannelGains AnalyzeWhiteBalance(GrayView rgb) {
  ChannelGains gains = GainsTowardTargets(MeasureBucketRatios(rgb));
  CorrectPixels(rgb, gains);
  const ChannelGains second = GainsTowardTargets(MeasureBucketRatios(rgb));
  for (int c = 0; c < 3; ++c) {
    for (size_t x = 0; x < gains[c].size(); ++x) {
      gains[c][x] = static_cast<int32_t>(int64_t{gains[c][x]} * second[c][x] >> 10);  // kMaxGain
    }
    EaseEnds(gains[c]);
  }
  return gains;
}

}  // namespace mirel
