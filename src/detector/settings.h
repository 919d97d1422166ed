// The detector's settings: what a parameter record asks for, and what a frame uses of it.
#pragma once

#include <cstdint>

namespace mirel::detector {

// No limit to the face count or size.
inline constexpr uint32_t kNoFaceLimit = 0x7fffffff;

// What a parameter record sets, after its clamps.
struct DetectorSettings {
  uint32_t minFace;
  uint32_t maxFace;
  uint32_t scanWidth;
  uint32_t scanHeight;
  uint32_t videoFaceLimit;
  uint32_t framesPerFullScan;
  uint32_t workPercent;
  uint32_t smoothing;
  int32_t sensitivity;  // Positive values in 1/128.
  uint32_t maxFaces;
  int32_t speed;
  uint32_t eyeSearchMinFace;
  uint32_t eyeSearchMaxFace;  // 0: no limit.
  int32_t videoHoldLimit;
  int32_t videoEmptyFramesReload;
  uint32_t minFramesPerFullScan;
};

// The requested values at the start of a detection, adjusted from frame to frame.
struct EffectiveSettings {
  uint32_t minFace;
  uint32_t maxFace;
  uint32_t framesPerFullScan;
  uint32_t workPercent;
  uint32_t scanWidth;  // Percent.
  uint32_t scanHeight;
  uint32_t smoothing;

  static EffectiveSettings Of(const DetectorSettings& requested) {
    return {requested.minFace,     requested.maxFace,   requested.framesPerFullScan,
            requested.workPercent, requested.scanWidth, requested.scanHeight,
            requested.smoothing};
  }
};

}  // namespace mirel::detector
