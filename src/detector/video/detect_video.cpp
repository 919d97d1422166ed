// One video frame: load control, statistics and maps, re-detection of the known faces, a slice of
// the full scan at the cycle's angles, colour tracking of the missed faces, box smoothing, eyes,
// and the upkeep that ages every face and chooses the next frame's tone curve and colour gate.
#include <algorithm>
#include <cstring>

#include "base/fixed_point.h"
#include "base/geometry.h"
#include "base/trig.h"
#include "detector/colour_map.h"
#include "detector/detection.h"
#include "detector/frame.h"
#include "detector/statistics.h"
#include "detector/still/pipeline.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr int32_t kCycleWidth = 22;
constexpr int32_t kEstablishedAge = 9;  // Frames after which a steady face sets the rotation.

// The second set holds the cycle's kept frame when the caller asks for cycles of several frames.
bool DoubleBuffered(const FrameBuffers& frame, uint32_t framesPerFullScan) {
  return framesPerFullScan >= 2 && frame.second.working != nullptr;
}

void MoveAll(ListLink& from, ListLink& to) {
  while (!IsListEmpty(from)) {
    ListLink* link = from.next;
    Unlink(*link);
    LinkBefore(to, *link);
  }
}

// The rotation of the best established face, which the scan angles follow.
void FollowRotation(FaceDetectorObject& detector) {
  if (OptionsOf(detector).fixedRotation) return;
  int32_t best = 0;
  const FaceRecord* winner = nullptr;
  ForEachFace(detector.faces, [&](FaceRecord& face) {
    if (face.trackingState < kSteadyMisses && face.track.age > kEstablishedAge &&
        face.score > best) {
      best = face.score;
      winner = &face;
    }
  });
  int32_t rotation = 0;
  if (winner != nullptr) {
    const int32_t angle = winner->detectionAngle;
    if (angle >= -45 && angle <= 45) {
      rotation = 0;
    } else if (angle >= -135 && angle <= -46) {
      rotation = -90;
    } else if (angle >= 56 && angle <= 135) {
      rotation = 90;
    } else {
      rotation = 180;
    }
  }
  detector.video.dominantRotation = rotation;
  const bool turned = rotation == 90 || rotation == -90;
  detector.effective.scanWidth =
      turned ? detector.requested.scanHeight : detector.requested.scanWidth;
  detector.effective.scanHeight =
      turned ? detector.requested.scanWidth : detector.requested.scanHeight;
}

// The region of the cycle's maps: the frame, or the centred scan area grown over every face.
Rect MapRegion(const EffectiveSettings& effective, ListLink& faces, int32_t width, int32_t height) {
  if (effective.scanWidth >= 100 && effective.scanHeight >= 100) return {0, 0, width, height};
  const auto scanWidth = int32_t(int64_t{width} * effective.scanWidth / 100);
  const auto scanHeight = int32_t(int64_t{height} * effective.scanHeight / 100);
  int32_t x0 = (width - scanWidth) >> 1;
  int32_t y0 = (height - scanHeight) >> 1;
  int32_t x1 = x0 + scanWidth;
  int32_t y1 = y0 + scanHeight;
  ForEachFace(faces, [&](FaceRecord& face) {
    const Rect square =
        EnlargedFaceSquare(FaceSquare(face.workingBox, width, height), width, height);
    x0 = std::min(x0, square.x);
    y0 = std::min(y0, square.y);
    x1 = std::max(x1, Right(square));
    y1 = std::max(y1, Bottom(square));
  });
  return {x0, y0, x1 - x0, y1 - y0};
}

// The scan set traded for the second while the cycle's kept frame is scanned.
ExchangedSets KeptFrameSets(FaceDetectorObject& detector) {
  return {detector.frame, detector.window,
          DoubleBuffered(detector.frame, detector.requested.framesPerFullScan),
          detector.framesSinceFullScan != 0};
}

void BuildCycleMaps(FaceDetectorObject& detector, const Rect& region) {
  const ExchangedSets sets = KeptFrameSets(detector);
  BuildFeatureMaps(detector.frame, detector.window, region, true);
}

// A frame goes on to the end of its upkeep after a cancellation, and reports it there.
Status CancelledIf(bool cancelled) { return cancelled ? Status::kDetectionCancelled : Status::kOk; }

// The angle cycle: a face found again is scanned at its angle and the ring's angles beside it in
// turn. kOutOfMemory when its buffer is refused.
Status CycleAngles(VideoState& video, Heap& heap, ListLink& faces, int32_t& angle, int32_t& view) {
  const auto next = [&] {
    angle = video.cycleBuffer[video.cycleIndex & 3];
    ++video.cycleIndex;
    view = 0;
  };
  if (IsListEmpty(faces)) {
    if (video.emptyFrames > 0 && video.cycleBuffer) next();
    return Status::kOk;
  }
  const FaceRecord* key = nullptr;
  int32_t best = 0;
  for (const bool wide : {true, false}) {
    ForEachFace(faces, [&](FaceRecord& face) {
      if (face.trackingState != kSeen || (wide && face.workingBox.width <= kCycleWidth)) return;
      if (face.confirmations > best) {
        best = face.confirmations;
        key = &face;
      }
    });
    if (key != nullptr) break;
  }
  const int32_t keyAngle = key != nullptr ? key->detectionAngle : 0;
  if (keyAngle == video.cycleAngle && video.cycleBuffer) {
    next();
    return Status::kOk;
  }
  if (!video.cycleBuffer) {
    video.cycleBuffer = HeapArray<int32_t>::Allocate(heap, 4);
    if (!video.cycleBuffer) return Status::kOutOfMemory;
  }
  video.cycleAngle = keyAngle;
  const int index = RingIndex(keyAngle);
  if (index < 0) {
    video.cycleBuffer = {};
    video.cycleIndex = 0;
    return Status::kOk;
  }
  video.cycleBuffer[0] = video.cycleBuffer[2] = keyAngle;
  video.cycleBuffer[1] = RingAngle(index - 1);
  video.cycleBuffer[3] = RingAngle(index + 1);
  video.cycleIndex = 1;
  angle = keyAngle;
  view = 0;
  return Status::kOk;
}

// With time to spare, the other angles of the ScanList in this frame too; other failures than a
// cancellation leave the frame with what was found.
Status ScanExtraAngles(FaceDetectorObject& detector, int32_t frameAngle) {
  const ScanList& list = detector.scanList;
  int32_t scanned[16 + 1];
  uint32_t known = 0;
  scanned[known++] = frameAngle;
  uint32_t scans = 0;
  for (uint32_t visit = 1; visit <= list.count && scans < detector.video.extraAngles; ++visit) {
    const uint32_t entry = (detector.video.currentEntry + visit) % list.count;
    const int32_t angle = list.angles[entry];
    if (std::find(scanned, scanned + known, angle) != scanned + known) continue;
    ++scans;
    if (ScanFullFrame(detector, NormalizeDegrees(angle + detector.video.dominantRotation),
                      list.views[entry]) == Status::kDetectionCancelled) {
      return Status::kDetectionCancelled;
    }
    if (known < std::size(scanned)) scanned[known++] = angle;
  }
  return Status::kOk;
}

// New detections merge among themselves, then with the tracked faces set aside.
void MergeNewFaces(Heap& heap, ListLink& faces, ListLink& aside) {
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.workingBox.width != 0) FindBestOverlap(heap, faces, face, nullptr, true, true);
  });
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.workingBox.width == 0) RemoveFace(heap, &face);
  });
  if (IsListEmpty(faces)) return;
  ForEachFace(aside,
              [&](FaceRecord& face) { FindBestOverlap(heap, faces, face, nullptr, false, true); });
}

// The missed faces are followed by their colour unless the frame was cancelled (`status`), which
// a progress answer that is not 0 does too.
Status FollowMissedFaces(FaceDetectorObject& detector, Status status) {
  ListLink aside;
  MakeEmpty(aside);
  ForEachFace(detector.faces, [&](FaceRecord& face) {
    if (face.trackingState <= kSeen) return;
    Unlink(face.link);
    LinkBefore(aside, face.link);
  });
  if (status == Status::kOk) {
    for (ListLink* link = aside.next; link != &aside;) {
      ListLink* next = link->next;
      FaceRecord& face = *FaceOf(link);
      if (RefineBoxByColour(detector, face) == 1)
        FindBestOverlap(*detector.heap, detector.faces, face, nullptr, false, false);
      link = next;
      if (detector.progress.Report(PROGRESS_STEP, 1)) {
        status = Status::kDetectionCancelled;
        break;
      }
    }
  }
  MoveAll(aside, detector.faces);
  return status;
}

// Keeps the `limit` faces nearest the middle of the frame.
void LimitFaces(FaceDetectorObject& detector, uint32_t limit, int32_t width, int32_t height) {
  if (limit == 0) return;
  ListLink kept;
  MakeEmpty(kept);
  for (uint32_t n = 0; n < limit && !IsListEmpty(detector.faces); ++n) {
    FaceRecord* nearest = nullptr;
    int64_t best = INT64_MAX;
    ForEachFace(detector.faces, [&](FaceRecord& face) {
      const Rect& box = face.workingBox;
      const int64_t dx = box.x + (box.width >> 1) - width / 2;
      const int64_t dy = box.y + (box.height >> 1) - height / 2;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        nearest = &face;
      }
    });
    Unlink(nearest->link);
    LinkBefore(kept, nearest->link);
  }
  DropFaces(detector);
  MoveAll(kept, detector.faces);
}

// The kept frame of the cycle goes to the second set; the next frame is converted into the
// buffers that it leaves.
void KeepCycleFrame(FrameBuffers& frame) {
  std::memcpy(frame.secondStatisticsPointer, frame.statistics, sizeof(FrameStatistics));
  // A frame read in the caller's buffer is gone once this call returns: the kept one is a copy.
  WorkingImage& working = *frame.scan.working;
  if (working.data != working.raw) {
    std::memcpy(working.raw, working.data, working.width * working.height * 3 / 2);
    working.data = working.raw;
  }
  std::swap(frame.scan.working, frame.second.working);
  std::swap(frame.scan.colourMap, frame.second.colourMap);
  std::swap(frame.scan.mapRegion, frame.second.mapRegion);
}

}  // namespace

void ExchangedSets::Trade() {
  FrameBuffers& frame = frame_;
  BufferSet& scan = frame.scan;
  BufferSet& second = frame.second;
  std::swap(scan.integral, second.integral);
  std::swap(scan.squared, second.squared);
  std::swap(scan.colourIntegral, second.colourIntegral);
  std::swap(scan.neutralIntegral, second.neutralIntegral);
  std::swap(scan.scanRegion, second.scanRegion);
  if (whole_) {
    std::swap(scan.working, second.working);
    std::swap(scan.colourMap, second.colourMap);
    std::swap(scan.mapRegion, second.mapRegion);
    std::swap(frame.statistics, frame.secondStatisticsPointer);
  }
  window_.sum = scan.integral;
  window_.squares = scan.squared;
  window_.scanRegion = scan.scanRegion;
  window_.flatnessShift = frame.statistics->flatnessShift;
}

namespace {

// The statistics and colour map of the frame, or of the part that was converted, where a full scan
// starts or faces are followed.
void MeasureFrame(FaceDetectorObject& detector, bool maxReached, int32_t width, int32_t height) {
  const uint32_t sinceFullScan = detector.framesSinceFullScan;
  const uint32_t cycleLength = detector.effective.framesPerFullScan;
  if (!(sinceFullScan == cycleLength || sinceFullScan == 0 || !IsListEmpty(detector.faces))) return;
  // When a histogram is refused the statistics keep what was measured, and the frame goes on.
  if (!maxReached && detector.frame.regionConverted == 0) {
    static_cast<void>(AnalyseFrameStatistics(detector));
  }
  const bool partial = !IsListEmpty(detector.faces) && detector.frame.regionConverted != 0 &&
                       (maxReached || sinceFullScan < cycleLength);
  detector.frame.scan.mapRegion =
      partial ? detector.frame.conversionRegion : Rect{0, 0, width, height};
  if (detector.frame.statistics->colourFlag != 0) BuildColourClassMap(detector.frame);
}

// With the size range or the angle cycle, frames without faces count down from the reload.
void CountEmptyFrames(VideoState& video, const ListLink& faces, uint32_t flags, int32_t reload) {
  if ((flags & (DETECTOR_FLAG_SIZE_RANGE | DETECTOR_FLAG_ANGLE_CYCLE)) == 0) return;
  if (!IsListEmpty(faces)) {
    video.emptyFrames = reload;
  } else if (video.emptyFrames > 0) {
    --video.emptyFrames;
  }
}

// The angle and view of the full scan: the cycle's entry turned with the faces, or at the start of
// a cycle the angle of a newly tracked face; turned by the frame's hint with relative angles.
void ScanAngle(FaceDetectorObject& detector, int32_t& angle, int32_t& view) {
  VideoState& video = detector.video;
  const ScanList& list = detector.scanList;
  angle = NormalizeDegrees(list.angles[video.currentEntry] + video.dominantRotation);
  view = list.views[video.currentEntry];
  if (OptionsOf(detector).followCycles && video.trackedAnglePending != 0 && video.loadCycles >= 3 &&
      detector.framesSinceFullScan == 0) {
    angle = video.trackedAngle;
    view = 0;
    video.trackedAnglePending = 0;
    detector.effective.framesPerFullScan = std::max(detector.requested.minFramesPerFullScan, 1u);
    detector.effective.workPercent = 1;
  }
  if (OptionsOf(detector).relativeAngles) {
    angle = NearestAllowedAngle(angle + detector.orientation);
  }
}

// This frame's slice of the full scan, on the kept frame when double buffered. kOutOfMemory
// when the buffer of the angle cycle was refused. Other failures of the scan than a cancellation
// leave the frame with what was found.
Status ScanSlice(FaceDetectorObject& detector, int32_t angle, int32_t view) {
  const ExchangedSets sets = KeptFrameSets(detector);
  detector.video.acceptedThisFrame = 0;
  if (OptionsOf(detector).angleCycle) {
    MIREL_TRY(CycleAngles(detector.video, *detector.heap, detector.faces, angle, view));
  }
  if (ScanFullFrame(detector, angle, view) == Status::kDetectionCancelled) {
    return Status::kDetectionCancelled;
  }
  if (detector.timing.active != 0 && detector.video.extraAngles > 0) {
    return ScanExtraAngles(detector, angle);
  }
  return Status::kOk;
}

// The slice's faces merge with those set aside, cancelled or not.
Status ScanNewFaces(FaceDetectorObject& detector, ListLink& aside, int32_t angle, int32_t view) {
  const Status status = ScanSlice(detector, angle, view);
  if (status != Status::kOutOfMemory) MergeNewFaces(*detector.heap, detector.faces, aside);
  return status;
}

// After the scans, cancelled (`status`) or not: duplicates go, the missed faces are followed,
// the boxes smoothed, the eyes found and every face aged. kOutOfMemory when the eyes ran out of
// memory, else whether the frame was cancelled.
Status FinishFrame(FaceDetectorObject& detector, int32_t width, int32_t height, Status status) {
  RemoveDuplicateFaces(*detector.heap, detector.faces);
  VoteToneAndGate(*detector.frame.statistics, detector.video.brightnessCycle, detector.faces,
                  OptionsOf(detector).colour, detector.framesSinceFullScan == 0);
  status = FollowMissedFaces(detector, status);
  LimitFaces(detector, detector.requested.videoFaceLimit, width, height);
  UpdateTrackedBoxes(detector.faces, detector.effective.smoothing, uint32_t(width),
                     uint32_t(height));
  const Status eyes = LocateEyes(detector);
  if (eyes == Status::kOutOfMemory) return eyes;
  if (eyes == Status::kDetectionCancelled) status = eyes;
  Upkeep(detector, width, height);
  if (DoubleBuffered(detector.frame, detector.requested.framesPerFullScan) &&
      detector.frame.scan.mapsBuilt != 0) {
    KeepCycleFrame(detector.frame);
  }
  return status;
}

}  // namespace

Status DetectVideo(FaceDetectorObject& detector) {
  const WorkingImage& image = *detector.frame.scan.working;
  const auto width = int32_t(image.width);
  const auto height = int32_t(image.height);
  const bool maxReached = detector.faceCount >= detector.requested.maxFaces;
  detector.frame.scan.mapsBuilt = 0;

  LoadControl(detector);
  const bool refused = detector.progress.Report(PROGRESS_START, -1);
  if (!refused) MeasureFrame(detector, maxReached, width, height);
  Status status = CancelledIf(refused | detector.progress.Report(PROGRESS_STEP, 1));
  CountEmptyFrames(detector.video, detector.faces, detector.flags,
                   detector.requested.videoEmptyFramesReload);
  if (detector.framesSinceFullScan >= detector.effective.framesPerFullScan) StartCycle(detector);
  FollowRotation(detector);
  int32_t angle = 0;
  int32_t view = 0;
  ScanAngle(detector, angle, view);

  const uint32_t sinceFullScan = detector.framesSinceFullScan;
  const uint32_t percent = detector.effective.workPercent;
  if (sinceFullScan <= percent / 100 && sinceFullScan * 100 != percent && status == Status::kOk &&
      !maxReached) {
    BuildCycleMaps(detector, MapRegion(detector.effective, detector.faces, width, height));
    detector.frame.scan.mapsBuilt = 1;
    status = CancelledIf(detector.progress.Report(PROGRESS_STEP, 1));
  }
  ListLink aside;
  MakeEmpty(aside);
  MoveAll(detector.faces, aside);
  if (status == Status::kOk) status = RedetectTrackedFaces(detector, aside);
  if (status == Status::kOk && !maxReached) status = ScanNewFaces(detector, aside, angle, view);
  MoveAll(aside, detector.faces);
  if (status == Status::kOutOfMemory) return status;
  status = FinishFrame(detector, width, height, status);
  if (status == Status::kOutOfMemory) return status;
  ++detector.frameCounter;
  ++detector.framesSinceFullScan;
  const bool ended = detector.progress.Report(PROGRESS_END, 0);
  return ended ? Status::kDetectionCancelled : status;
}

}  // namespace mirel::detector
