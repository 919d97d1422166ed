// What the engine's face detection asks of the detector: a copy of at most 320 pixels on its
// longer side, the eyes, angles relative to the picture's orientation, colour, and these angles.
#pragma once

#include <cstdint>

#include "mirel/detector.h"

namespace mirel {

inline constexpr int kDetectorSide = 320;
inline constexpr uint32_t kDetectorFlags =
    DETECTOR_FLAG_EYES | DETECTOR_FLAG_RELATIVE_ANGLES | DETECTOR_FLAG_COLOUR;
inline constexpr int16_t kDetectorAngles[] = {
    0, 90, -90, 30, -30, 60, -60, 45, -45, 135, -135, 180, DETECTOR_ANGLE_LIST_END};

// The parameters that the engine creates its detectors with: the whole picture is scanned.
inline FaceDetectorParams EngineDetectorParams() {
  FaceDetectorParams params = {};
  params.size = sizeof(params);
  params.flags = kDetectorFlags;
  params.scanWidth = params.scanHeight = 100;
  params.angles = kDetectorAngles;
  return params;
}

}  // namespace mirel
