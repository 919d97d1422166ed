/*
 * Measures levels in the histograms of the two analysis copies and turns them into tone curves.
 * BuildExposureCurves takes percentiles of each copy, looks up a gain by the face's median, has
 * BuildToneCurves blend identity with kBrightenCurve, and then reads the black and white levels
 * through the finished curves. Those levels therefore lie on the output side of a curve, which is
 * where StretchBetween applies its ramp. Shares are compared by cross-multiplying in 64 bits,
 * without a division.
 */
#include "beautifier/exposure/tone_curves.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace mirel {
namespace {

// Newton's iteration from a start at or above the root, usable at compile time. For 0 the estimate
// just halves each time, down to 2^-64, so value / root does not divide by zero.
constexpr double SquareRoot(double value) {
  double root = value > 1 ? value : 1;
  for (int i = 0; i < 64; ++i) root = (root + value / root) / 2;
  return root;
}

// In Q10, by the face's median level: 768 up to 101, rising to 1012 at 125, 1024 from 126.
constexpr std::array<int32_t, 256> kMedianGainTable = [] {
  constexpr int32_t kRising[] = {771, 779, 788, 798, 807, 816, 825, 835, 845, 854, 864, 874,
                                 885, 895, 906, 918, 928, 939, 951, 963, 975, 986, 998, 1012};
  std::array<int32_t, 256> table{};
  std::fill_n(table.begin(), 102, 768);
  std::ranges::copy(kRising, table.begin() + 102);
  std::fill(table.begin() + 126, table.end(), kOneQ10);
  return table;
}();

using Histogram = std::array<uint32_t, 256>;

// Of every byte of the plane: the R, G and B samples count together.
Histogram HistogramOf(const EngineImage& copy) {
  Histogram histogram{};
  const GrayView plane = PlaneOf(copy, 0);
  for (int y = 0; y < plane.height; ++y) {
    for (const uint8_t value : plane.span(y)) ++histogram[value];
  }
  return histogram;
}

// Percentiles in 1/102400 of the samples.
constexpr int64_t kWhole = 102400;

// The smallest level with at least `share` of the samples below it, or `otherwise`.
int LevelWithShareBelow(const Histogram& histogram, int64_t samples, int64_t share, int otherwise) {
  int64_t below = 0;
  for (int level = 0; level < 256; ++level) {
    // Tested before this level's own count is added: when all samples are at 100, half of them are
    // first below at 101, and that is the median returned.
    if (below * kWhole >= samples * share) return level;
    below += histogram[level];
  }
  return otherwise;
}

// The largest level from 254 down with at most `share` of the samples at or below it, or
// `otherwise`.
int LevelWithShareAtMost(const Histogram& histogram, int64_t samples, int64_t share,
                         int otherwise) {
  int64_t atMost = samples - histogram[255];
  for (int level = 254; level >= 1; --level) {
    // For the 99% share of 1000 samples this stops at the first level from the top with 10 or more
    // samples above it.
    if (atMost * kWhole <= samples * share) return level;
    atMost -= histogram[level];
  }
  return otherwise;
}

int64_t SamplesOf(const Histogram& histogram) {
  int64_t samples = 0;
  for (const uint32_t count : histogram) samples += count;
  return samples;
}

}  // namespace

// The header's extern declaration gives this external linkage, which constexpr alone would not.
constexpr ToneLut kBrightenCurve = [] {
  ToneLut lut{};
  for (int i = 0; i < 256; ++i) {
    // x^0.75 = sqrt(x) * sqrt(sqrt(x)).
    const double x = i / 255.0;
    lut[i] = static_cast<uint8_t>(255 * SquareRoot(x) * SquareRoot(SquareRoot(x)) + 0.5);
  }
  return lut;
}();

void BuildToneCurves(int gain, ToneLut& whole, ToneLut& face) {
  // A gain of 896 gives weights of 2048 and 1365, so level 64, which kBrightenCurve takes to 90,
  // becomes 77 on the face and 72 elsewhere. Gains outside 768..1024 would push a weight out of
  // 0..4096.
  const int faceWeight = 16 * (kOneQ10 - gain);      // Q12
  const int wholeWeight = faceWeight * 4096 / 6144;  // Two thirds.
  for (int i = 0; i < 256; ++i) {
    face[i] =
        static_cast<uint8_t>(((4096 - faceWeight) * i + faceWeight * kBrightenCurve[i]) >> 12);
    whole[i] =
        static_cast<uint8_t>(((4096 - wholeWeight) * i + wholeWeight * kBrightenCurve[i]) >> 12);
  }
}

ToneLut StretchBetween(const ToneLut& source, int low, int high) {
  ToneLut ramp;
  for (int v = 0; v < 256; ++v) {
    // With `high` tested first, the division below is reached only when low < high.
    if (v >= high) {
      ramp[v] = 255;
    } else if (v < low) {
      ramp[v] = 0;
    } else {
      // 255 (v - low + 1) / (high - low), through Q10.
      const int q = 261120 * (v - low + 1) / (high - low);
      ramp[v] = static_cast<uint8_t>(std::min(RoundShiftUp<10>(q), 255));
    }
  }
  ToneLut stretched;
  for (int i = 0; i < 256; ++i) stretched[i] = ramp[source[i]];
  return stretched;
}

Status BuildExposureCurves(const EngineImage& wholeCopy, const EngineImage& faceCopy,
                           ExposureCurves& curves) {
  if (!IsImageValid(&wholeCopy) || !IsImageValid(&faceCopy)) return Status::kBadArgument;
  constexpr int kDarkestBlack = 50;
  constexpr int kDimmestWhite = 230;
  constexpr int kBlackSpread = 15;

  const Histogram whole = HistogramOf(wholeCopy);
  const int64_t wholeSamples = SamplesOf(whole);
  const Histogram face = HistogramOf(faceCopy);
  const int64_t faceSamples = SamplesOf(face);

  const int wholeLow =
      std::min(LevelWithShareBelow(whole, wholeSamples, 3072, kDarkestBlack), kDarkestBlack);
  const int faceLow =
      std::min(LevelWithShareBelow(face, faceSamples, 2048, kDarkestBlack), kDarkestBlack);
  const int faceHigh =
      std::max(LevelWithShareAtMost(face, faceSamples, 101376, kDimmestWhite), kDimmestWhite);
  const int median = std::max(
      std::min(LevelWithShareBelow(face, faceSamples, kWhole / 2, faceHigh), faceHigh), faceLow);

  BuildToneCurves(kMedianGainTable[median], curves.whole, curves.face);
  curves.wholeBlack = curves.whole[wholeLow];
  const int faceBlack = curves.face[faceLow];
  // The bounds are ints, so the lower one may be negative. The result still fits a byte: faceBlack
  // is not negative, and wholeBlack comes from level 50 or darker.
  curves.faceBlack = static_cast<uint8_t>(
      std::clamp(faceBlack, curves.wholeBlack - kBlackSpread, curves.wholeBlack + kBlackSpread));
  curves.faceWhite = curves.face[faceHigh];
  return Status::kOk;
}

}  // namespace mirel
