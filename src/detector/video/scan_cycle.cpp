// How much of the full scan a frame does: the timing rule that trades the cycle's length, extra
// angles and thorough confirmation against the frame time, and the start of each cycle with the
// face sizes that it looks for.
#include <algorithm>

#include "base/fixed_point.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kThorough = 0x2;  // Mode bit: confirm with the axis neighbours too.
constexpr int32_t kSizedMisses = 6;  // Faces missed in fewer frames set the size range.

// The timing rule: spare time first shortens the cycle, then adds angles, then thorough
// confirmation; overrunning frames undo them in the reverse order. `full` also moves the work
// percentage and lengthens the cycle.
void TimingRule(FaceDetectorObject& detector, uint32_t& modeBits, bool full) {
  const uint32_t requestedFrames = detector.requested.framesPerFullScan;
  uint32_t& frames = detector.effective.framesPerFullScan;
  uint32_t& extra = detector.video.extraAngles;
  if (detector.timing.missing != 0) {
    extra = 0;
    detector.effective.workPercent = detector.requested.workPercent;
    detector.effective.smoothing = detector.requested.smoothing;
    detector.timing.active = 0;
    detector.timing.historyLength = 1;
    if (!full) frames = requestedFrames;
    return;
  }
  const uint32_t frameTime = detector.timing.averageFrameTime;
  const uint32_t interval = detector.timing.frameInterval;
  if (frameTime < (80 * interval) / 100) {
    if (frames < 2) {
      if (extra < detector.scanList.distinctAngles) {
        extra = std::min(extra + 1, detector.scanList.distinctAngles);
        detector.timing.historyLength = 1;
      } else if ((modeBits & kThorough) == 0) {
        modeBits |= kThorough;
        detector.timing.historyLength = 1;
      }
    } else {
      frames = std::max(frames - 1, 1u);
      detector.timing.historyLength = 1;
      if (frames == 1 && full) detector.effective.workPercent = 1;
    }
  } else if (frameTime >= interval) {
    if ((modeBits & kThorough) != 0) {
      modeBits &= ~kThorough;
      detector.timing.historyLength = 1;
    } else if (extra > 0) {
      --extra;
      detector.timing.historyLength = 1;
    } else if (full && frames < requestedFrames) {
      frames = std::min(frames + 1, requestedFrames);
      detector.timing.historyLength = 1;
      if (frames > 1) detector.effective.workPercent = detector.requested.workPercent;
    }
  }
  if (extra > 0) {
    frames = 1;
    if (full) detector.effective.workPercent = 1;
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
    if (face.trackingState > kSeenLastFrame) {
      const uint32_t side = IntegerSqrt(uint32_t(face.referenceArea));
      if (side < low) {
        low = side;
      } else if (side > high) {
        high = side;
      }
    }
    qualifying |= face.trackingState < kSizedMisses && face.track.age > 1;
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

void LoadControl(FaceDetectorObject& detector) {
  uint32_t modeBits =
      detector.video.savedModeBits != 0 ? detector.video.savedModeBits : detector.modeWord;
  const uint32_t least = std::max(detector.requested.minFramesPerFullScan, 1u);
  const uint32_t requestedFrames = detector.requested.framesPerFullScan;
  if (!OptionsOf(detector).followCycles) {
    if (detector.timing.active != 0) TimingRule(detector, modeBits, true);
  } else if (IsListEmpty(detector.faces)) {
    detector.video.loadCycles = 0;
    if (detector.effective.framesPerFullScan != 1) detector.timing.historyLength = 1;
    detector.effective.workPercent = 1;
    detector.effective.framesPerFullScan = least;
    if (detector.timing.active != 0) TimingRule(detector, modeBits, false);
  } else if (detector.framesSinceFullScan >= detector.effective.framesPerFullScan) {
    if (detector.timing.active != 0) {
      TimingRule(detector, modeBits, true);
    } else {
      ++detector.video.loadCycles;
      if (detector.video.loadCycles >= 2) {
        detector.effective.framesPerFullScan =
            std::min(std::max(detector.video.loadCycles - 2, least), requestedFrames);
      }
      if (detector.effective.framesPerFullScan > 1)
        detector.effective.workPercent = detector.requested.workPercent;
    }
    detector.framesSinceFullScan = detector.effective.framesPerFullScan;
  }
  detector.video.savedModeBits = detector.modeWord = modeBits;
}

void StartCycle(FaceDetectorObject& detector) {
  detector.framesSinceFullScan = 0;
  if (OptionsOf(detector).sizeRange) UpdateSizeRange(detector.video, detector.faces);
  if (detector.frameCounter == 0) return;
  VideoState& video = detector.video;
  if (video.loadCycles == 2) {
    video.trackedAnglePending = 0;
  } else if (video.loadCycles != 1) {
    video.currentEntry = (video.currentEntry + 1) % std::max(detector.scanList.count, 1u);
  }
  const uint32_t gridSide = std::max(detector.steps.base >> 1, 1u);
  if (++video.gridPhase >= gridSide * gridSide) video.gridPhase = 0;
}

}  // namespace mirel::detector
