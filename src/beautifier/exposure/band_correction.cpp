#include "beautifier/exposure/band_correction.h"

#include <algorithm>

#include "beautifier/exposure/rgb.h"
#include "image/channel.h"

namespace mirel {
namespace {

constexpr int kBandRows = 100;

// Pixels whose mask values are found at once.
constexpr int kStretch = 256;
static_assert(kStretch % 2 == 0, "A stretch holds whole groups of pixels that share chroma.");

// The mask interpolated bilinearly between samples that stand for cells of 2^shift pixels square,
// and held at its last row and column beyond them:
// (s^2 m00 + s x' (m01 - m00) + s y' (m10 - m00) + x' y' (m11 - m10 - m01 + m00)) / s^2.
class MaskRow {
 public:
  MaskRow(ConstGrayView mask, int shift, int y)
      : shift_(shift), last_(mask.width - 1), fraction_(y & ((1 << shift) - 1)) {
    const int row = std::min(y >> shift, mask.height - 1);
    upper_ = mask.row(row);
    lower_ = mask.row(std::min(row + 1, mask.height - 1));
  }

  // The values of the pixels first, first + 1, ...
  void Fill(int first, std::span<uint8_t> values) const {
    const int cell = 1 << shift_;
    int x = first;
    for (uint8_t* value = values.data(); value < values.data() + values.size();) {
      const int column = x >> shift_;
      const int i = std::min(column, last_);
      const int next = std::min(i + 1, last_);
      const int left = (upper_[i] << shift_) + fraction_ * (lower_[i] - upper_[i]);
      const int right = (upper_[next] << shift_) + fraction_ * (lower_[next] - upper_[next]);
      const int within = column <= last_ ? x & (cell - 1) : 0;
      const int count = std::min<int>(cell - within, values.data() + values.size() - value);
      const int step = column <= last_ ? right - left : 0;
      int sum = (left << shift_) + within * step;
      for (int k = 0; k < count; ++k, sum += step)
        *value++ = static_cast<uint8_t>(sum >> (2 * shift_));
      x += count;
    }
  }

 private:
  const uint8_t* upper_;
  const uint8_t* lower_;
  int shift_;
  int last_;
  int fraction_;
};

// floor(n / d) = (n ceil(2^32 / d)) >> 32 for n below 2^24 and d in 1..255.
constexpr std::array<uint32_t, 256> kReciprocals = [] {
  std::array<uint32_t, 256> table{};
  for (uint64_t d = 1; d < 256; ++d)
    table[d] = static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d);
  return table;
}();

// n / d, given kReciprocals[d].
constexpr int DivideWithReciprocal(int n, uint32_t reciprocal) {
  return static_cast<int>((static_cast<uint64_t>(n) * reciprocal) >> 32);
}

// The pixels of a stretch that write chroma, one array for each value, so that the compiler can
// balance several at once.
struct Anchors {
  std::array<int32_t, kStretch> column;  // Of the chroma sample.
  std::array<int32_t, kStretch> pixel;   // In the stretch.
  std::array<int32_t, kStretch> r;
  std::array<int32_t, kStretch> g;
  std::array<int32_t, kStretch> b;
  std::array<int32_t, kStretch> exposedLuma;
  std::array<int32_t, kStretch> scale;  // Q10
  // What the table look-ups give, kept apart so that the arithmetic round them vectorises.
  std::array<int32_t, kStretch> gainR;  // Q10
  std::array<int32_t, kStretch> gainG;
  std::array<int32_t, kStretch> gainB;
  std::array<int32_t, kStretch> balancedLuma;
  std::array<uint32_t, kStretch> reciprocal;  // Of the balanced luma, from kReciprocals.
  std::array<uint8_t, kStretch> y;
  std::array<uint8_t, kStretch> u;
  std::array<uint8_t, kStretch> v;
  int count = 0;
};

// Each colour takes the gains at R + G + B by whiteBalance / 256, and is then scaled back to its
// exposed luma, or by 1 where the balanced luma is not positive (which then becomes 0). The
// products are made in Wide: 32 bits for gains up to kNarrowGain, 64 for any other. A balanced
// channel is at most a 32-bit gain times 255 / 1024, and so is each channel once scaled, as the
// scale is at most 1 where the balanced luma passes 255.
template <typename Wide>
void Balance(Anchors& a, const Correction& job) {
  const int weight = job.whiteBalance;
  const auto balance = [weight](int value, int gain) {
    return static_cast<int32_t>(
        (weight * (RoundShiftUp<10>(Wide{gain} * value) - value) + 256 * Wide{value}) >> 8);
  };
  const auto& gains = job.tables->tripledGains;
  const int count = a.count;  // The arrays might hold it, as far as the compiler knows.
  for (int i = 0; i < count; ++i) {
    const std::array<int32_t, 3>& gain = gains[a.r[i] + a.g[i] + a.b[i]];
    a.gainR[i] = gain[0];
    a.gainG[i] = gain[1];
    a.gainB[i] = gain[2];
  }
  for (int i = 0; i < count; ++i) {
    a.r[i] = balance(a.r[i], a.gainR[i]);
    a.g[i] = balance(a.g[i], a.gainG[i]);
    a.b[i] = balance(a.b[i], a.gainB[i]);
    a.balancedLuma[i] = static_cast<int32_t>(LumaOfRgb<Wide>({a.r[i], a.g[i], a.b[i]}));
  }
  // Divided in any case, so that the choice needs no branch.
  for (int i = 0; i < count; ++i)
    a.reciprocal[i] = kReciprocals[std::clamp(a.balancedLuma[i], 1, 255)];
  for (int i = 0; i < count; ++i) {
    const int scale = DivideWithReciprocal(a.exposedLuma[i] << 10, a.reciprocal[i]);
    a.scale[i] = a.balancedLuma[i] > 0 ? scale : kOneQ10;
  }
  for (int i = 0; i < count; ++i) {
    const Wide scale = a.scale[i];
    const Rgb<Wide> scaled = {RoundShiftUp<10>(scale * a.r[i]), RoundShiftUp<10>(scale * a.g[i]),
                              RoundShiftUp<10>(scale * a.b[i])};
    a.y[i] = LimitToByte(LumaOfRgb<Wide>(scaled));
    a.u[i] = ChromaUOfRgb<Wide>(scaled);
    a.v[i] = ChromaVOfRgb<Wide>(scaled);
  }
}

template <typename View>
void CorrectRow(const View& yuv, const Correction& job, int width, int y) {
  constexpr int kGroup = 1 << View::kShiftX;
  constexpr int kLumaStep = View::kLumaStep;
  constexpr int kChromaStep = View::kChromaStep;
  const auto& exposed = job.tables->exposed;
  const MaskRow maskRow(job.mask, job.maskShift, y);
  const int chromaRow = std::min(y >> View::kShiftY, yuv.u.height - 1);
  const int lastChroma = yuv.u.width - 1;
  // The lower row of a pair of rows writes their chroma, once the upper one has read it.
  const bool writesChroma = (View::kShiftY == 0 || y % 2 == 1) && y >> View::kShiftY == chromaRow;
  uint8_t* const lumaRow = yuv.y.row(y);
  uint8_t* const uRow = yuv.u.row(chromaRow);
  uint8_t* const vRow = yuv.v.row(chromaRow);

  // Each step of a stretch runs over all its pixels, and most of them vectorise; the anchors are
  // balanced after the rest.
  std::array<uint8_t, kStretch> masks;
  std::array<int32_t, kStretch> luma;
  std::array<int32_t, kStretch> chromaR;
  std::array<int32_t, kStretch> chromaG;
  std::array<int32_t, kStretch> chromaB;
  std::array<int32_t, kStretch> r;
  std::array<int32_t, kStretch> g;
  std::array<int32_t, kStretch> b;
  Anchors anchors;
  for (int first = 0; first < width; first += kStretch) {
    const int count = std::min(kStretch, width - first);
    maskRow.Fill(first, std::span(masks).first(count));
    for (int i = 0; i < count; ++i) luma[i] = lumaRow[(first + i) * kLumaStep];
    // Without a branch: a group fills whole entries, which stay inside the stretch as it holds
    // whole groups, and every group writes an anchor, which only counts when it is one.
    int anchorCount = 0;
    for (int i = 0; i < count; i += kGroup) {
      const int x0 = first + i;
      const int chromaColumn = std::min(x0 >> View::kShiftX, lastChroma);
      const ChromaTerms terms =
          ChromaTermsOf(uRow[chromaColumn * kChromaStep], vRow[chromaColumn * kChromaStep]);
      for (int k = i; k < i + kGroup; ++k) {
        chromaR[k] = terms.r;
        chromaG[k] = terms.g;
        chromaB[k] = terms.b;
      }
      anchors.column[anchorCount] = chromaColumn;
      anchors.pixel[anchorCount] = i;
      anchorCount += writesChroma && x0 >> View::kShiftX == chromaColumn;
    }
    anchors.count = anchorCount;
    for (int i = 0; i < count; ++i) {
      const int32_t scaled = luma[i] * kOneQ16;
      r[i] = ClampToByte((scaled + chromaR[i]) >> 16);
      g[i] = ClampToByte((scaled + chromaG[i]) >> 16);
      b[i] = ClampToByte((scaled + chromaB[i]) >> 16);
    }
    for (int i = 0; i < count; ++i) {
      const ToneLut& table = exposed[masks[i]];
      r[i] = table[r[i]];
      g[i] = table[g[i]];
      b[i] = table[b[i]];
    }
    for (int i = 0; i < count; ++i) {
      luma[i] = LumaOfRgb({r[i], g[i], b[i]});  // In 0..255, as the channels are.
      lumaRow[(first + i) * kLumaStep] = static_cast<uint8_t>(luma[i]);
    }
    for (int k = 0; k < anchors.count; ++k) {
      const int i = anchors.pixel[k];
      anchors.r[k] = r[i];
      anchors.g[k] = g[i];
      anchors.b[k] = b[i];
      anchors.exposedLuma[k] = luma[i];
    }
    if (job.whiteBalance != 0) {
      if (job.tables->narrowGains) {
        Balance<int32_t>(anchors, job);
      } else {
        Balance<int64_t>(anchors, job);
      }
    } else {
      // The scale is 1: the colour stays as it is.
      for (int i = 0; i < anchors.count; ++i) {
        const RgbPixel c = {anchors.r[i], anchors.g[i], anchors.b[i]};
        anchors.y[i] = static_cast<uint8_t>(anchors.exposedLuma[i]);
        anchors.u[i] = ChromaUOfRgb(c);
        anchors.v[i] = ChromaVOfRgb(c);
      }
    }
    for (int i = 0; i < anchors.count; ++i) {
      const int column = anchors.column[i];
      lumaRow[(column << View::kShiftX) * kLumaStep] = anchors.y[i];
      uRow[column * kChromaStep] = anchors.u[i];
      vRow[column * kChromaStep] = anchors.v[i];
    }
  }
}

}  // namespace

CorrectionTables::CorrectionTables(const ToneLut& whole, const ToneLut& face, int exposure,
                                   const ChannelGains& gains) {
  for (int mask = 0; mask < 256; ++mask) {
    for (int v = 0; v < 256; ++v) {
      const int toned = ((face[v] - whole[v]) * mask + whole[v] * 256) >> 8;
      exposed[mask][v] = static_cast<uint8_t>((exposure * (toned - v) + 256 * v) >> 8);
    }
  }
  for (int sum = 0; sum < 768; ++sum) {
    for (int k = 0; k < 3; ++k) tripledGains[sum][k] = gains[k][sum / 3];
  }
  narrowGains = std::ranges::all_of(gains, [](const GainCurve& curve) {
    return std::ranges::all_of(curve,
                               [](int32_t gain) { return 0 <= gain && gain <= kNarrowGain; });
  });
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
