// Frame preparation: what every detection does before it scans.
#pragma once

#include <cstdint>

#include "detector/detector.h"

namespace mirel::detector {

// The window scales, largest first, for faces of minFace to maxFace pixels: pairs of a level's
// scale and the next smaller one, first for the 22-pixel window, then for the 14-pixel one. Q10:
// a window of b pixels at scale s finds faces of about b * s / 1024 pixels.
void BuildScalePlan(uint32_t minFace, uint32_t maxFace, FaceDetectorObject& detector);

// The window size of a level of the plan: 22 pixels, then 14.
inline uint32_t BaseWindowOf(const FaceDetectorObject& detector, uint32_t level) {
  return 2 * level < detector.entries22 ? 22 : 14;
}

// The supported angle nearest to `angle` (brought into -179..180), first in the level scan's order
// on ties.
int32_t NearestAllowedAngle(int32_t angle);

}  // namespace mirel::detector
