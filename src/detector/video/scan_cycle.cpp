// How much of the full scan a frame does: the timing rule that trades the cycle's length, extra
// angles and thorough confirmation against the frame time, and the start of each cycle with the
// face sizes that it looks for.
#include <algorithm>

#include "base/fixed_point.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kThorough = 0x2;  // Mode bit: confirm with the axis neighbours too.

// The timing rule: spare time first shortens the cycle, then adds angles, then thorough
// confirmation; overrunning frames undo them in the reverse order. `full` also moves the work
// percentage and lengthens the cycle.
void TimingRule(FaceDetectorObject& d, uint32_t& modeBits, bool full) {
  const uint32_t nreq = d.requested.framesPerFullScan;
  uint32_t& n = d.effective.framesPerFullScan;
  uint32_t& e = d.video.extraAngles;
  if (d.timing.missing != 0) {
    e = 0;
    d.effective.workPercent = d.requested.workPercent;
    d.effective.smoothing = d.requested.smoothing;
    d.timing.active = 0;
    d.timing.historyLength = 1;
    if (!full) n = nreq;
    return;
  }
  const uint32_t a = d.timing.averageFrameTime;
  const uint32_t t = d.timing.frameInterval;
  if (a < (80 * t) / 100) {
    if (n < 2) {
      if (e < d.scanList.distinctAngles) {
        e = std::min(e + 1, d.scanList.distinctAngles);
        d.timing.historyLength = 1;
      } else if ((modeBits & kThorough) == 0) {
        modeBits |= kThorough;
        d.timing.historyLength = 1;
      }
    } else {
      n = std::max(n - 1, 1u);
      d.timing.historyLength = 1;
      if (n == 1 && full) d.effective.workPercent = 1;
    }
  } else if (a >= t) {
    if ((modeBits & kThorough) != 0) {
      modeBits &= ~kThorough;
      d.timing.historyLength = 1;
    } else if (e > 0) {
      --e;
      d.timing.historyLength = 1;
    } else if (full && n < nreq) {
      n = std::min(n + 1, nreq);
      d.timing.historyLength = 1;
      if (n > 1) d.effective.workPercent = d.requested.workPercent;
    }
  }
  if (e > 0) {
    n = 1;
    if (full) d.effective.workPercent = 1;
  }
}

// The face sizes that the full scan looks for: about those of the tracked faces.
void UpdateSizeRange(VideoState& video, ListLink& faces) {
  const bool counting = video.emptyFrames > 0;
  if (IsListEmpty(faces)) {
    if (!counting) {
      video.sizeRangeMin = kNoFaceLimit;
      video.sizeRangeMax = 0;
    }
    return;
  }
  uint32_t low = kNoFaceLimit;
  uint32_t high = 0;
  bool qualifying = false;
  ForEachFace(faces, [&](FaceRecord& face) {
    const auto w = uint32_t(face.workingBox.width);
    const auto h = uint32_t(face.workingBox.height);
    low = std::min(low, std::min(w, h));
    high = std::max(high, std::max(w, h));
    if (face.trackingState >= 2) {
      const uint32_t s = IntegerSqrt(uint32_t(face.referenceArea));
      if (s < low) {
        low = s;
      } else if (s > high) {
        high = s;
      }
    }
    qualifying |= face.trackingState < 6 && face.age > 1;
  });
  if (qualifying && low <= high) {
    video.sizeRangeMin = low - RoundShiftUp<10>(154 * low);
    video.sizeRangeMax = high + RoundShiftUp<10>(307 * high);
  } else if (!counting) {
    video.sizeRangeMin = kNoFaceLimit;
    video.sizeRangeMax = 0;
  }
}

}  // namespace

void LoadControl(FaceDetectorObject& d) {
  uint32_t modeBits = d.video.savedModeBits != 0 ? d.video.savedModeBits : d.modeWord;
  const uint32_t least = std::max(d.requested.minFramesPerFullScan, 1u);
  const uint32_t nreq = d.requested.framesPerFullScan;
  if ((d.flags & DETECTOR_FLAG_FOLLOW_CYCLES) == 0) {
    if (d.timing.active != 0) TimingRule(d, modeBits, true);
  } else if (IsListEmpty(d.faces)) {
    d.video.loadCycles = 0;
    if (d.effective.framesPerFullScan != 1) d.timing.historyLength = 1;
    d.effective.workPercent = 1;
    d.effective.framesPerFullScan = least;
    if (d.timing.active != 0) TimingRule(d, modeBits, false);
  } else if (d.framesSinceFullScan >= d.effective.framesPerFullScan) {
    if (d.timing.active != 0) {
      TimingRule(d, modeBits, true);
    } else {
      ++d.video.loadCycles;
      if (d.video.loadCycles >= 2) {
        d.effective.framesPerFullScan = std::min(std::max(d.video.loadCycles - 2, least), nreq);
      }
      if (d.effective.framesPerFullScan > 1) d.effective.workPercent = d.requested.workPercent;
    }
    d.framesSinceFullScan = d.effective.framesPerFullScan;
  }
  d.video.savedModeBits = d.modeWord = modeBits;
}

void StartCycle(FaceDetectorObject& d) {
  d.framesSinceFullScan = 0;
  if ((d.flags & DETECTOR_FLAG_SIZE_RANGE) != 0) UpdateSizeRange(d.video, d.faces);
  if (d.frameCounter == 0) return;
  VideoState& v = d.video;
  if (d.video.loadCycles == 2) {
    v.trackedAnglePending = 0;
  } else if (d.video.loadCycles != 1) {
    v.currentEntry = (v.currentEntry + 1) % std::max(d.scanList.count, 1u);
  }
  const uint32_t g = std::max(d.steps.base >> 1, 1u);
  if (++v.gridPhase >= g * g) v.gridPhase = 0;
}

}  // namespace mirel::detector
