// The pass over the whole image that corrects exposure and white balance, in bands of rows that
// worker threads share.
#pragma once

#include <array>
#include <cstdint>

#include "base/fixed_point.h"
#include "beautifier/exposure/white_balance.h"
#include "image/image.h"
#include "image/plane.h"
#include "image/tone.h"

namespace mirel {

// What every band reads: 73 kB, for the heap.
struct CorrectionTables {
  // By mask value M and channel value v: v moved by exposure / 256 toward the tone tables blended
  // by the mask, t = (((face[v] - whole[v]) M + 256 whole[v]) >> 8), which is whole[v] + (face[v] -
  // whole[v]) M / 256.
  std::array<ToneLut, 256> exposed;
  std::array<std::array<int32_t, 3>, 768> tripledGains;  // Q10 for R, G and B, by R + G + B.
  // Whether every gain lies in 0..kNarrowGain, so that 32 bits hold the balancing of any pixel.
  bool narrowGains;

  // `exposure` is 0..255.
  CorrectionTables(const ToneLut& whole, const ToneLut& face, int exposure,
                   const ChannelGains& gains);
};

// A gain of 64: a balanced channel is at most 2^14, and its luma sum within 32 bits.
inline constexpr int32_t kNarrowGain = 64 * kOneQ10;

struct Correction {
  EngineImage image;  // In a format of IsBeautifierFormat but FORMAT_NV21; changed in place.
  const CorrectionTables* tables;
  ConstGrayView mask;  // One sample for each cell of 2^maskShift pixels square.
  int maskShift;
  int whiteBalance;  // 0..255: the gains take whiteBalance / 256.
};

// Rows first to end - 1 of the image. Every pixel goes to RGB and gets the blended tone tables;
// one pixel of each chroma sample also gets the gains, and writes the chroma of that colour with
// the luma of the exposed one. The mask is interpolated bilinearly between its samples, and held
// at its last row and column beyond them. Bands that start on even rows never share chroma.
void CorrectBand(const Correction& correction, int first, int end);

struct RowBand {
  int first;
  int end;
};

// About 100 rows a band, in whole cells of the mask, and on even rows where two rows share chroma.
// The last band is not much shorter than the others unless the image is.
class BandPlan {
 public:
  BandPlan(int height, int maskShift, bool evenRows);

  int count() const { return count_; }
  RowBand band(int index) const;

 private:
  int Align(int row) const;

  int height_;
  int maskShift_;
  bool evenRows_;
  int bandHeight_;
  int count_;
};

}  // namespace mirel
