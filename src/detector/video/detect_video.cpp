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
void FollowRotation(FaceDetectorObject& d) {
  if ((d.flags & DETECTOR_FLAG_FIXED_ROTATION) != 0) return;
  int32_t best = 0;
  const FaceRecord* winner = nullptr;
  ForEachFace(d.faces, [&](FaceRecord& face) {
    if (face.trackingState < 3 && face.age > 9 && face.score > best) {
      best = face.score;
      winner = &face;
    }
  });
  int32_t r = 0;
  if (winner != nullptr) {
    const int32_t a = winner->detectionAngle;
    if (a >= -45 && a <= 45) {
      r = 0;
    } else if (a >= -135 && a <= -46) {
      r = -90;
    } else if (a >= 56 && a <= 135) {
      r = 90;
    } else {
      r = 180;
    }
  }
  d.video.dominantRotation = r;
  const bool turned = r == 90 || r == -90;
  d.effective.scanWidth = turned ? d.requested.scanHeight : d.requested.scanWidth;
  d.effective.scanHeight = turned ? d.requested.scanWidth : d.requested.scanHeight;
}

// The region of the cycle's maps: the frame, or the centred scan area grown over every face.
Rect MapRegion(const EffectiveSettings& effective, ListLink& faces, int32_t width, int32_t height) {
  if (effective.scanWidth >= 100 && effective.scanHeight >= 100) return {0, 0, width, height};
  const auto w = int32_t(int64_t{width} * effective.scanWidth / 100);
  const auto h = int32_t(int64_t{height} * effective.scanHeight / 100);
  int32_t x0 = (width - w) >> 1;
  int32_t y0 = (height - h) >> 1;
  int32_t x1 = x0 + w;
  int32_t y1 = y0 + h;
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

void BuildCycleMaps(FaceDetectorObject& d, const Rect& region) {
  const bool exchange = DoubleBuffered(d.frame, d.requested.framesPerFullScan);
  const bool whole = d.framesSinceFullScan != 0;
  if (exchange) ExchangeSets(d.frame, d.window, whole);
  BuildFeatureMaps(d.frame, d.window, region, true);
  if (exchange) ExchangeSets(d.frame, d.window, whole);
}

// The angle cycle: a face found again is scanned at its angle and the ring's angles beside it in
// turn. False when its buffer is refused.
bool CycleAngles(VideoState& video, Heap& heap, ListLink& faces, int32_t& angle, int32_t& view) {
  const auto next = [&] {
    angle = video.cycleBuffer[video.cycleIndex & 3];
    ++video.cycleIndex;
    view = 0;
  };
  if (IsListEmpty(faces)) {
    if (video.emptyFrames > 0 && video.cycleBuffer) next();
    return true;
  }
  const FaceRecord* key = nullptr;
  int32_t best = 0;
  for (const bool wide : {true, false}) {
    ForEachFace(faces, [&](FaceRecord& face) {
      if (face.trackingState != 0 || (wide && face.workingBox.width <= kCycleWidth)) return;
      if (face.confirmations > best) {
        best = face.confirmations;
        key = &face;
      }
    });
    if (key != nullptr) break;
  }
  const int32_t k = key != nullptr ? key->detectionAngle : 0;
  if (k == video.cycleAngle && video.cycleBuffer) {
    next();
    return true;
  }
  if (!video.cycleBuffer) {
    video.cycleBuffer = HeapArray<int32_t>::Allocate(heap, 4);
    if (!video.cycleBuffer) return false;
  }
  video.cycleAngle = k;
  const int index = RingIndex(k);
  if (index < 0) {
    video.cycleBuffer = {};
    video.cycleIndex = 0;
    return true;
  }
  video.cycleBuffer[0] = video.cycleBuffer[2] = k;
  video.cycleBuffer[1] = RingAngle(index - 1);
  video.cycleBuffer[3] = RingAngle(index + 1);
  video.cycleIndex = 1;
  angle = k;
  view = 0;
  return true;
}

// With time to spare, the other angles of the ScanList in this frame too.
bool ScanExtraAngles(FaceDetectorObject& d, int32_t frameAngle) {
  const ScanList& list = d.scanList;
  int32_t scanned[16 + 1];
  uint32_t known = 0;
  scanned[known++] = frameAngle;
  uint32_t scans = 0;
  for (uint32_t visit = 1; visit <= list.count && scans < d.video.extraAngles; ++visit) {
    const uint32_t entry = (d.video.currentEntry + visit) % list.count;
    const int32_t angle = list.angles[entry];
    if (std::find(scanned, scanned + known, angle) != scanned + known) continue;
    ++scans;
    if (ScanFullFrame(d, NormalizeDegrees(angle + d.video.dominantRotation), list.views[entry]) ==
        Status::kDetectionCancelled) {
      return true;
    }
    if (known < std::size(scanned)) scanned[known++] = angle;
  }
  return false;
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

// The missed faces are followed by their colour; false unless a progress answer was not 0.
bool FollowMissedFaces(FaceDetectorObject& d, bool cancel) {
  ListLink aside;
  MakeEmpty(aside);
  ForEachFace(d.faces, [&](FaceRecord& face) {
    if (face.trackingState <= 0) return;
    Unlink(face.link);
    LinkBefore(aside, face.link);
  });
  if (!cancel) {
    for (ListLink* link = aside.next; link != &aside;) {
      ListLink* next = link->next;
      FaceRecord& face = *FaceOf(link);
      if (RefineBoxByColour(d, face) == 1)
        FindBestOverlap(*d.heap, d.faces, face, nullptr, false, false);
      link = next;
      if (d.progress.Report(PROGRESS_STEP, 1)) {
        cancel = true;
        break;
      }
    }
  }
  MoveAll(aside, d.faces);
  return cancel;
}

// Keeps the `limit` faces nearest the middle of the frame.
void LimitFaces(FaceDetectorObject& d, uint32_t limit, int32_t width, int32_t height) {
  if (limit == 0) return;
  ListLink kept;
  MakeEmpty(kept);
  for (uint32_t n = 0; n < limit && !IsListEmpty(d.faces); ++n) {
    FaceRecord* nearest = nullptr;
    int64_t best = INT64_MAX;
    ForEachFace(d.faces, [&](FaceRecord& face) {
      const Rect& b = face.workingBox;
      const int64_t dx = b.x + (b.width >> 1) - width / 2;
      const int64_t dy = b.y + (b.height >> 1) - height / 2;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        nearest = &face;
      }
    });
    Unlink(nearest->link);
    LinkBefore(kept, nearest->link);
  }
  DropFaces(d);
  MoveAll(kept, d.faces);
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

void ExchangeSets(FrameBuffers& frame, WindowState& window, bool whole) {
  BufferSet& a = frame.scan;
  BufferSet& b = frame.second;
  std::swap(a.integral, b.integral);
  std::swap(a.squared, b.squared);
  std::swap(a.colourIntegral, b.colourIntegral);
  std::swap(a.neutralIntegral, b.neutralIntegral);
  std::swap(a.scanRegion, b.scanRegion);
  if (whole) {
    std::swap(a.working, b.working);
    std::swap(a.colourMap, b.colourMap);
    std::swap(a.mapRegion, b.mapRegion);
    std::swap(frame.statistics, frame.secondStatisticsPointer);
  }
  window.sum = a.integral;
  window.squares = a.squared;
  window.scanRegion = a.scanRegion;
  window.flatnessShift = frame.statistics->flatnessShift;
}

namespace {

// The statistics and colour map of the frame, or of the part that was converted, where a full scan
// starts or faces are followed.
void MeasureFrame(FaceDetectorObject& d, bool maxReached, int32_t width, int32_t height) {
  const uint32_t f = d.framesSinceFullScan;
  const uint32_t n = d.effective.framesPerFullScan;
  if (!(f == n || f == 0 || !IsListEmpty(d.faces))) return;
  if (!maxReached && d.frame.regionConverted == 0) AnalyseFrameStatistics(d);
  const bool partial =
      !IsListEmpty(d.faces) && d.frame.regionConverted != 0 && (maxReached || f < n);
  d.frame.scan.mapRegion = partial ? d.frame.conversionRegion : Rect{0, 0, width, height};
  if (d.frame.statistics->colourFlag != 0) BuildColourClassMap(d.frame);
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
void ScanAngle(FaceDetectorObject& d, int32_t& angle, int32_t& view) {
  VideoState& v = d.video;
  const ScanList& list = d.scanList;
  angle = NormalizeDegrees(list.angles[v.currentEntry] + v.dominantRotation);
  view = list.views[v.currentEntry];
  if ((d.flags & DETECTOR_FLAG_FOLLOW_CYCLES) != 0 && v.trackedAnglePending != 0 &&
      d.video.loadCycles >= 3 && d.framesSinceFullScan == 0) {
    angle = v.trackedAngle;
    view = 0;
    v.trackedAnglePending = 0;
    d.effective.framesPerFullScan = std::max(d.requested.minFramesPerFullScan, 1u);
    d.effective.workPercent = 1;
  }
  if ((d.flags & DETECTOR_FLAG_RELATIVE_ANGLES) != 0) {
    angle = NearestAllowedAngle(angle + d.orientation);
  }
}

// This frame's slice of the full scan, on the kept frame when double buffered; its faces merge
// with those set aside. kOutOfMemory when the buffer of the angle cycle was refused.
Status ScanNewFaces(FaceDetectorObject& d, ListLink& aside, int32_t angle, int32_t view,
                    bool& cancel) {
  const bool exchange = DoubleBuffered(d.frame, d.requested.framesPerFullScan);
  const bool whole = d.framesSinceFullScan != 0;
  if (exchange) ExchangeSets(d.frame, d.window, whole);
  d.video.acceptedThisFrame = 0;
  if ((d.flags & DETECTOR_FLAG_ANGLE_CYCLE) != 0 &&
      !CycleAngles(d.video, *d.heap, d.faces, angle, view)) {
    if (exchange) ExchangeSets(d.frame, d.window, whole);
    return Status::kOutOfMemory;
  }
  cancel |= ScanFullFrame(d, angle, view) == Status::kDetectionCancelled;
  if (d.timing.active != 0 && d.video.extraAngles > 0 && !cancel)
    cancel |= ScanExtraAngles(d, angle);
  if (exchange) ExchangeSets(d.frame, d.window, whole);
  MergeNewFaces(*d.heap, d.faces, aside);
  return Status::kOk;
}

// After the scans: duplicates go, the missed faces are followed, the boxes smoothed, the eyes
// found and every face aged. False when the eyes ran out of memory.
bool FinishFrame(FaceDetectorObject& d, int32_t width, int32_t height, bool& cancel) {
  RemoveDuplicateFaces(*d.heap, d.faces);
  VoteToneAndGate(*d.frame.statistics, d.video.brightnessCycle, d.faces,
                  (d.flags & DETECTOR_FLAG_COLOUR) != 0, d.framesSinceFullScan == 0);
  cancel = FollowMissedFaces(d, cancel);
  LimitFaces(d, d.requested.videoFaceLimit, width, height);
  UpdateTrackedBoxes(d.faces, d.effective.smoothing, uint32_t(width), uint32_t(height));
  const Status eyes = LocateEyes(d);
  if (eyes == Status::kOutOfMemory) return false;
  if (eyes == Status::kDetectionCancelled) cancel = true;
  Upkeep(d, width, height);
  if (DoubleBuffered(d.frame, d.requested.framesPerFullScan) && d.frame.scan.mapsBuilt != 0) {
    KeepCycleFrame(d.frame);
  }
  return true;
}

}  // namespace

Status DetectVideo(FaceDetectorObject& d) {
  const WorkingImage& image = *d.frame.scan.working;
  const auto width = int32_t(image.width);
  const auto height = int32_t(image.height);
  const bool maxReached = d.faceCount >= d.requested.maxFaces;
  d.frame.scan.mapsBuilt = 0;

  LoadControl(d);
  const bool refused = d.progress.Report(PROGRESS_START, -1);
  if (!refused) MeasureFrame(d, maxReached, width, height);
  bool cancel = refused | d.progress.Report(PROGRESS_STEP, 1);
  CountEmptyFrames(d.video, d.faces, d.flags, d.requested.videoEmptyFramesReload);
  if (d.framesSinceFullScan >= d.effective.framesPerFullScan) StartCycle(d);
  FollowRotation(d);
  int32_t angle = 0;
  int32_t view = 0;
  ScanAngle(d, angle, view);

  const uint32_t f = d.framesSinceFullScan;
  const uint32_t p = d.effective.workPercent;
  if (f <= p / 100 && f * 100 != p && !cancel && !maxReached) {
    BuildCycleMaps(d, MapRegion(d.effective, d.faces, width, height));
    d.frame.scan.mapsBuilt = 1;
    cancel |= d.progress.Report(PROGRESS_STEP, 1);
  }
  ListLink aside;
  MakeEmpty(aside);
  MoveAll(d.faces, aside);
  if (!cancel) cancel |= RedetectTrackedFaces(d, aside);
  const Status scanned =
      !cancel && !maxReached ? ScanNewFaces(d, aside, angle, view, cancel) : Status::kOk;
  MoveAll(aside, d.faces);
  if (scanned != Status::kOk) return scanned;
  if (!FinishFrame(d, width, height, cancel)) return Status::kOutOfMemory;
  ++d.frameCounter;
  ++d.framesSinceFullScan;
  const bool ended = d.progress.Report(PROGRESS_END, 0);
  return ended || cancel ? Status::kDetectionCancelled : Status::kOk;
}

}  // namespace mirel::detector
