/*
 * Blends the luma and chroma of a rectangle toward table values under a mask, and finds luma
 * percentiles from a histogram. ApplyMaskedToneLut makes the checks, then runs ToneLuma and
 * ToneChroma over one aligned area with the same stretched mask. These helpers check nothing
 * themselves, and they change the image in place.
 */
#include "image/tone.h"

#include <algorithm>

#include "image/channel.h"

namespace mirel {
namespace {

// (p * contrast + b * (contrast - 255)) / (2 * contrast - 255), by a reciprocal in Q16.
struct ContrastStretch {
  int sampleGain = kOneQ16;
  int meanGain = 0;

  static ContrastStretch For(int64_t contrast) {
    // The divisor is odd, so it is never 0. A contrast of 255 gives 65536 / 255 = 257 and a sample
    // gain of 255 * 257 = 65535, just under one, which rounding turns back into the sample: 200
    // stays 200.
    const int64_t reciprocal = kOneQ16 / (2 * contrast - 255);
    return {static_cast<int>(contrast * reciprocal),
            static_cast<int>((contrast - 255) * reciprocal)};
  }

  uint8_t operator()(int sample, int mean) const {
    return ClampToByte(RoundShiftUp<16>(sample * sampleGain + mean * meanGain));
  }
};

// A mask laid over a rectangle by nearest samples.
struct StretchedMask {
  ConstGrayView mask;
  ScaleFactors scale;

  // The scale has 10 fraction bits: a factor of 512 maps row 5 to 2560 >> 10 = 2.
  const uint8_t* row(int y) const { return mask.row((y * scale.y) >> 10); }
  int column(int x) const { return (x * scale.x) >> 10; }
};

// sample + (target - sample) * weight / 256, rounded down.
uint8_t MoveToward(int sample, int target, int weight) {
  // The shift rounds down for negative differences too. At weight 255 a difference of 10 moves by
  // 2550 >> 8 = 9, but one of -10 moves by the full -10. The result never passes the target, so it
  // fits a byte.
  return static_cast<uint8_t>(sample + (((target - sample) * weight) >> 8));
}

template <int kStep>
void ToneLuma(ChannelView<kStep> luma, ConstGrayView blurred, ContrastStretch stretch,
              const ToneLut& lut, StretchedMask mask) {
  // The stretch vectorises and the lookups do not, so they take turns on runs of pixels.
  constexpr int kRun = 256;
  std::array<uint8_t, kRun> stretched;
  for (int y = 0; y < luma.height; ++y) {
    const uint8_t* weights = mask.row(y);
    for (int begin = 0; begin < luma.width; begin += kRun) {
      const int count = std::min(kRun, luma.width - begin);
      uint8_t* samples = &luma.at(begin, y);
      const uint8_t* means = &blurred.at(begin, y);
      for (int i = 0; i < count; ++i) stretched[i] = stretch(samples[i * kStep], means[i]);
      for (int i = 0; i < count; ++i) {
        uint8_t& sample = samples[i * kStep];
        // The stretched value only selects the table entry. The blend starts from the original
        // sample, so a weight of 0 leaves the pixel as it was.
        sample = MoveToward(sample, lut[stretched[i]], weights[mask.column(begin + i)]);
      }
    }
  }
}

// Each sample takes the weight of the first pixel that it covers.
void ToneChroma(Channel chroma, const ToneLut& lut, StretchedMask mask) {
  // With this table each target equals its sample. ToneLuma cannot take the same shortcut, because
  // its stretch may change the value before the lookup.
  if (lut == kIdentityLut) return;
  for (int y = 0; y < chroma.height; ++y) {
    const uint8_t* weights = mask.row(y << chroma.shiftY);
    uint8_t* samples = chroma.row(y);
    for (int x = 0; x < chroma.width; ++x) {
      uint8_t& sample = samples[x * chroma.step];
      sample = MoveToward(sample, lut[sample], weights[mask.column(x << chroma.shiftX)]);
    }
  }
}

}  // namespace

Status ApplyMaskedToneLut(const EngineImage& image, ConstGrayView blurred, const Rect& rect,
                          const YuvLuts& luts, ConstGrayView mask, int contrast) {
  if (!IsBeautifierFormat(image.format) || image.format == FORMAT_NV21) {
    return Status::kNotSupported;
  }
  if (!IsImageValid(&image) || !IsRectInside(rect, SizeOf(image)) || IsEmpty(mask.size())) {
    return Status::kBadArgument;
  }
  const bool packed = IsPacked422(image.format);
  const Rect area = AlignRectToChroma(rect, packed ? image.format : ImageFormat{FORMAT_YUV420P});
  // Aligning can leave nothing, as when a width of 1 is rounded down to 0; that counts as success.
  if (IsEmpty(area)) return Status::kOk;
  if (blurred.width < area.width || blurred.height < area.height) return Status::kBadArgument;

  // Scaled from the rectangle as requested, not the aligned one, so aligning does not change the
  // mask's scale.
  const StretchedMask weights = {mask, ScaleBetween(SizeOf(rect), mask.size())};
  // For a packed image with contrast 0 the reciprocal is 65536 / -255 = -257, so the gains are 0
  // and 65535: the lookup then gets the local mean instead of the sample.
  const auto stretch = contrast != 0 || packed ? ContrastStretch::For(contrast) : ContrastStretch{};
  WithLuma(image, area, [&](auto luma) { ToneLuma(luma, blurred, stretch, luts.y, weights); });
  const EngineImage part = SubImage(image, area);
  ToneChroma(ChannelOf(part, Component::kU), luts.u, weights);
  ToneChroma(ChannelOf(part, Component::kV), luts.v, weights);
  return Status::kOk;
}

Histogram LumaHistogram(const EngineImage& image, const Rect& rect) {
  Histogram histogram{};
  WithLuma(image, rect, [&](auto luma) {
    for (int y = 0; y < luma.height; ++y) {
      for (int x = 0; x < luma.width; ++x) ++histogram[luma.at(x, y)];
    }
  });
  return histogram;
}

Status LumaPercentileInRect(const EngineImage& image, const Rect& rect, int percent, int& level) {
  if (!IsImageValid(&image) || !IsRectInside(rect, SizeOf(image))) return Status::kBadArgument;
  if (!IsBeautifierFormat(image.format) && image.format != FORMAT_GRAY8) {
    return Status::kNotSupported;
  }

  const Histogram histogram = LumaHistogram(image, rect);
  const int64_t wanted = percent * Area(rect);
  int64_t below = 0;
  // Compares 100 * count with percent * area to avoid a division. If all ten pixels have level 7
  // and `percent` is 50, the sum reaches 10 when level 7 is added, and `level` ends at 8.
  for (level = 0; level < 255 && 100 * below < wanted; ++level) below += histogram[level];
  return Status::kOk;
}

}  // namespace mirel
