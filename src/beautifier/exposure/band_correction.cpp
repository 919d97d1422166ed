#include "beautifier/exposure/band_correction.h"

#include <algorithm>

#include "beautifier/exposure/rgb.h"
#include "image/channel.h"

namespace mirel {
namespace {

constexpr int kBandRows = 100;

// Bilinear between the samples of a mask whose cells are 2^shift pixels square, for one row.
class MaskRow {
 public:
  MaskRow(ConstGrayView mask, int shift, int y)
      : shift_(shift), last_(mask.width - 1), fraction_(y & ((1 << shift) - 1)) {
    const int row = std::min(y >> shift, mask.height - 1);
    upper_ = mask.row(row);
    lower_ = mask.row(std::min(row + 1, mask.height - 1));
  }

  // (s^2 m00 + s x' (m01 - m00) + s y' (m10 - m00) + x' y' (m11 - m10 - m01 + m00)) / s^2.
  int at(int x) const {
    const int column = x >> shift_;
    const int i = std::min(column, last_);
    const int next = std::min(i + 1, last_);
    const int across = column <= last_ ? x & ((1 << shift_) - 1) : 0;
    const int left = (upper_[i] << shift_) + fraction_ * (lower_[i] - upper_[i]);
    const int right = (upper_[next] << shift_) + fraction_ * (lower_[next] - upper_[next]);
    return ((left << shift_) + across * (right - left)) >> (2 * shift_);
  }

 private:
  const uint8_t* upper_;
  const uint8_t* lower_;
  int shift_;
  int last_;
  int fraction_;
};

// c' = c + (table(c) - c) * weight / 256 for each channel, the table blended by the mask.
RgbPixel Expose(RgbPixel c, int mask, const Correction& job) {
  const CorrectionTables& tables = *job.tables;
  const auto expose = [&](int value) {
    const int toned = (tables.difference[value] * mask + tables.base[value]) >> 8;
    return (job.exposure * (toned - value) + 256 * value) >> 8;
  };
  return {expose(c.r), expose(c.g), expose(c.b)};
}

// The gains at R + G + B, by whiteBalance / 256; then scaled back to the luma `exposed`.
Yuv Balance(RgbPixel c, int exposed, const Correction& job) {
  const auto& gains = job.tables->tripledGains;
  const int sum = c.r + c.g + c.b;
  RgbPixel balanced;
  for (int k = 0; k < 3; ++k) {
    const int value = (&c.r)[k];
    const int gained = RoundShiftUp<10>(gains[k][sum] * value);
    (&balanced.r)[k] = (job.whiteBalance * (gained - value) + 256 * value) >> 8;
  }
  const int luma = LumaOfRgb(balanced);
  if (luma <= 0) return {0, ChromaUOfRgb(balanced), ChromaVOfRgb(balanced)};

  const int scale = (exposed << 10) / std::min(luma, 255);  // Q10
  RgbPixel scaled;
  for (int k = 0; k < 3; ++k) (&scaled.r)[k] = RoundShiftUp<10>(scale * (&balanced.r)[k]);
  return {ClampToByte(LumaOfRgb(scaled)), ChromaUOfRgb(scaled), ChromaVOfRgb(scaled)};
}

template <typename View>
void CorrectRow(const View& yuv, const Correction& job, int width, int y) {
  constexpr int kGroup = 1 << View::kShiftX;
  const MaskRow mask(job.mask, job.maskShift, y);
  const int chromaRow = std::min(y >> View::kShiftY, yuv.u.height - 1);
  // The lower row of a pair of rows writes their chroma, once the upper one has read it.
  const bool writesChroma = (View::kShiftY == 0 || y % 2 == 1) && y >> View::kShiftY == chromaRow;

  for (int x0 = 0; x0 < width; x0 += kGroup) {
    const int chromaColumn = std::min(x0 >> View::kShiftX, yuv.u.width - 1);
    uint8_t& u = yuv.u.at(chromaColumn, chromaRow);
    uint8_t& v = yuv.v.at(chromaColumn, chromaRow);
    const ChromaTerms chroma = ChromaTermsOf(u, v);
    const bool anchor = writesChroma && x0 >> View::kShiftX == chromaColumn;

    RgbPixel anchorColour = {};
    int anchorLuma = 0;
    for (int x = x0, end = std::min(x0 + kGroup, width); x < end; ++x) {
      uint8_t& luma = yuv.y.at(x, y);
      const RgbPixel exposed = Expose(ToRgb(luma, chroma), mask.at(x), job);
      const int exposedLuma = ClampToByte(LumaOfRgb(exposed));
      if (anchor && x == x0) {
        anchorColour = exposed;
        anchorLuma = exposedLuma;
      } else {
        luma = static_cast<uint8_t>(exposedLuma);
      }
    }
    if (!anchor) continue;
    const Yuv balanced = Balance(anchorColour, anchorLuma, job);
    yuv.y.at(x0, y) = balanced.y;
    u = balanced.u;
    v = balanced.v;
  }
}

}  // namespace

CorrectionTables::CorrectionTables(const ToneLut& whole, const ToneLut& face,
                                   const ChannelGains& gains) {
  for (int v = 0; v < 256; ++v) {
    difference[v] = face[v] - whole[v];
    base[v] = whole[v] * 256;
  }
  for (int k = 0; k < 3; ++k) {
    for (int sum = 0; sum < 768; ++sum) tripledGains[k][sum] = gains[k][sum / 3];
  }
}

void CorrectBand(const Correction& job, int first, int end) {
  WithYuv(job.image, [&](const auto& yuv) {
    for (int y = first; y < end; ++y) CorrectRow(yuv, job, job.image.width, y);
  });
}

BandPlan::BandPlan(int height, int maskShift, bool evenRows)
    : height_(height), maskShift_(maskShift), evenRows_(evenRows) {
  // The smallest multiple of the cell that reaches kBandRows; longer where that would leave a last
  // band of two cells or fewer.
  const int cell = 1 << maskShift;
  bandHeight_ = DivideRoundingUp(kBandRows, cell) * cell;
  while (height % bandHeight_ <= 2 * cell && bandHeight_ <= height / 4) bandHeight_ += cell;
  count_ = height / bandHeight_ + (height % bandHeight_ != 0);
}

int BandPlan::Align(int row) const {
  if (row >= height_) return height_;
  const int aligned = (row >> maskShift_) << maskShift_;
  return evenRows_ ? aligned & ~1 : aligned;
}

RowBand BandPlan::band(int index) const {
  return {Align(index * bandHeight_), Align((index + 1) * bandHeight_)};
}

}  // namespace mirel
