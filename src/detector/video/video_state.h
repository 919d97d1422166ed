// What the video pipeline keeps in the detector besides the fields that the still path shares.
#pragma once

#include <cstdint>

namespace mirel::detector {

struct VideoState {
  int32_t dominantRotation;      // 0, 90, -90 or 180, added to every scan angle.
  uint32_t currentEntry;         // The ScanList entry of the full scan.
  int32_t trackedAngle;          // The detection angle of the newest face...
  uint32_t trackedAnglePending;  // ...and whether it is still to be scanned.
  uint32_t brightnessCycle;      // 0..6: the tone vote of frames without faces.
};

}  // namespace mirel::detector
