// The scale plan of a frame: the levels of the scan, each a window size at one scale, largest
// faces first.
#pragma once

#include <cstdint>
#include <span>

#include "base/fixed_point.h"

namespace mirel::detector {

// A window of `window` pixels at `scale`, whose hits are confirmed at `confirmScale`, the next
// smaller scale of the series. Q10: a window of b pixels at scale s finds faces of about b s / 1024
// pixels.
struct ScaleLevel {
  uint32_t window;
  uint32_t scale;
  uint32_t confirmScale;

  // The size of the faces that the level finds, in pixels.
  uint32_t FaceSize() const { return RoundShiftUp<10>(scale * window); }
};

// The window sizes, in pixels.
inline constexpr uint32_t kLargeWindow = 22;
inline constexpr uint32_t kSmallWindow = 14;

inline constexpr int kMaxLevels = 50;

// The levels of the 22-pixel window, then those of the 14-pixel one.
struct ScalePlan {
  ScaleLevel levels[kMaxLevels];
  uint32_t count;
  uint32_t largeWindowLevels;

  std::span<const ScaleLevel> Levels() const { return {levels, count}; }
};

// The plan for faces of minFace to maxFace pixels; no levels when minFace > maxFace.
ScalePlan BuildScalePlan(uint32_t minFace, uint32_t maxFace);

// The face sizes that a frame of width x height is scanned for, in pixels: from minFace, but no
// less than 14, to maxFace, but no more than 0.9 of the frame's shorter side (that when maxFace is
// 0).
struct FaceSizes {
  uint32_t smallest;
  uint32_t largest;
};
FaceSizes FrameFaceSizes(uint32_t minFace, uint32_t maxFace, int32_t width, int32_t height);

}  // namespace mirel::detector
