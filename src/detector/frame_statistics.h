// What the statistics of a frame measure and decide: luma and chroma levels, the tone curve, the
// colour gate and the colour ratios.
#pragma once

#include <cstdint>

namespace mirel::detector {

struct FrameStatistics {
  uint32_t gateThreshold;  // Q16: the active one of the two below, or 0.
  uint32_t firstGateThreshold;
  uint32_t secondGateThreshold;
  uint32_t toneCurve;  // 0 none; 4 and above the fourth curve.
  uint8_t gateLevel;   // kGateOff, kGateFirst or kGateSecond.
  uint32_t flatnessShift;
  uint32_t lumaLow;
  uint32_t brightness;  // The median of the samples that are not black.
  uint32_t lumaHigh;
  uint32_t vLow, vHigh, uLow, uHigh;
  uint32_t colourfulness;
  uint32_t colourFlag;        // The colour class map is built and used for this frame.
  uint32_t colourStepFactor;  // The three colour ratios, Q10.
  uint32_t halfClassDensity;
  uint32_t classDensity;
};

// The levels of the colour gate: off, or at its first or its second threshold. A window's colour
// class must reach the level for the gate to let it through.
inline constexpr uint8_t kGateOff = 0;
inline constexpr uint8_t kGateFirst = 1;
inline constexpr uint8_t kGateSecond = 2;

// Level kGateOff threshold 0, kGateFirst the first, kGateSecond the second.
inline void SetGateLevel(FrameStatistics& statistics, uint8_t level) {
  statistics.gateLevel = level;
  statistics.gateThreshold = level == kGateOff     ? 0
                             : level == kGateFirst ? statistics.firstGateThreshold
                                                   : statistics.secondGateThreshold;
}

// All zero, with the colour gate at level 1 when the detector uses colour (DETECTOR_FLAG_COLOUR).
inline void ResetStatistics(FrameStatistics& statistics, bool colour) {
  statistics = {};
  SetGateLevel(statistics, colour ? kGateFirst : kGateOff);
}

}  // namespace mirel::detector
