// The detector's input: DetectorImage records of seventeen layouts, checked and converted into the
// working image (luma, then U V pairs at half resolution).
#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"
#include "detector/frame_buffers.h"
#include "mirel/detector.h"

namespace mirel::detector {

struct FormatInfo {
  uint8_t number;
  uint8_t bitsPerPixel;  // Of the first plane.
  uint8_t kind;          // 0x80: several planes.
  uint8_t zero;
};

inline constexpr int kFormatCount = 18;  // Row 0 is empty.
extern const std::array<FormatInfo, kFormatCount> kDetectorFormats;

// kBadArgument unless the record describes pixels that can be read.
Status ValidateImage(const DetectorImage& image);

// Writes the rectangle, made even, into the working image: at its own position when `place`,
// else at the top-left corner. Never fails.
using ConvertToWorkingImage = void (*)(const DetectorImage& source, const Rect& rect,
                                       WorkingImage& target, bool place);
extern const std::array<ConvertToWorkingImage, kFormatCount> kConverters;

// Full-range BT.601 in Q16: row r holds c_r * v + o_r; Y = (T0[R] + T1[G] + T2[B]) >> 16,
// U = (T3[R] + T4[G] + T5[B]) >> 16, V = (T5[R] + T6[G] + T7[B]) >> 16.
extern const std::array<std::array<int32_t, 256>, 8> kRgbToYuv;

}  // namespace mirel::detector
