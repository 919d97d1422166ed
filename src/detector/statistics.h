// Frame statistics: luma and chroma levels from a coarse sampling of the working image, and what
// they decide for the frame: the tone curve, the colour gate, the flatness shift and the colour
// parameter.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/status.h"
#include "detector/frame_statistics.h"

namespace mirel::detector {

struct FaceDetectorObject;

// Brightening curves 1 to 4; each maps 0 to 0 and never falls.
extern const std::array<std::array<uint8_t, 256>, 4> kToneCurves;

// The curve that a tone curve index selects: none for 0, the fourth for 4 and above.
inline const uint8_t* ToneCurveFor(uint32_t index) {
  if (index == 0) return nullptr;
  return kToneCurves[std::min<uint32_t>(index, 4) - 1].data();
}

// Fills the current statistics, the colour parameter and the effective sensitivity. kOutOfMemory
// when a histogram could not be allocated: the fields measured so far stay.
Status AnalyseFrameStatistics(FaceDetectorObject& detector);

// In dark frames whose luma the first two tone curves stretch, small windows see only noise.
inline bool SkipsSmallFaces(const FrameStatistics& statistics, uint32_t faceSize) {
  if (statistics.toneCurve != 1 && statistics.toneCurve != 2) return false;
  return faceSize <= (statistics.brightness < 10 ? 30u : 10u);
}

}  // namespace mirel::detector
