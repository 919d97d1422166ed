// What the detector keeps for video mode (video/) besides the fields that the still path shares.
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "detector/face.h"

namespace mirel::detector {

struct VideoState {
  int32_t dominantRotation;      // 0, 90, -90 or 180, added to every scan angle.
  uint32_t currentEntry;         // The ScanList entry of the full scan.
  uint32_t gridPhase;            // Of the full scan's grid, stepped with each cycle.
  int32_t trackedAngle;          // The detection angle of the newest face...
  uint32_t trackedAnglePending;  // ...and whether it is still to be scanned.
  uint32_t brightnessCycle;      // 0..6: the tone vote of frames without faces.
  uint32_t faceIdCounter;        // The id of the newest tracked face.

  // The angle cycle: the tracked face's angle, and the four angles stepped through about it.
  int32_t cycleAngle;
  HeapArray<int32_t> cycleBuffer;
  uint32_t cycleIndex;

  // Load control.
  uint32_t loadCycles;     // Full-scan cycles since a face was last seen.
  uint32_t extraAngles;    // Scan-list entries that this frame scans besides its own.
  uint32_t savedModeBits;  // The mode word that load control chose, kept from frame to frame.

  uint32_t acceptedThisFrame;  // Candidates that the full scan kept.
  uint32_t sizeRangeMin;       // The face sizes of the cycle's full scan.
  uint32_t sizeRangeMax;
  int32_t emptyFrames;  // Left before the size range and angle cycle are reloaded.

  ProjectionProfile searchProfile;  // Of the profile search.
};

}  // namespace mirel::detector
