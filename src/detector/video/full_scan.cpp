// The full scan of a video frame cut into slices: the positions of every level are counted, and
// each frame of a cycle scans its share of them, going on where the previous frame stopped.
#include <algorithm>

#include "base/fixed_point.h"
#include "base/heap.h"
#include "detector/statistics.h"
#include "detector/still/pipeline.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

struct Level {
  Rect region;
  uint32_t count;
};

// The region and the number of positions of a level; sets the frame's minimum step.
Level MeasureLevel(FaceDetectorObject& detector, const ScaleLevel& level) {
  const int32_t m = IsListEmpty(detector.faces) ? 2 : int32_t(detector.steps.base);
  detector.steps.minimum = uint32_t(m);
  const auto z = int32_t(level.FaceSize());
  const bool ranged =
      OptionsOf(detector).sizeRange && detector.video.sizeRangeMin <= detector.video.sizeRangeMax;
  if (ranged &&
      (uint32_t(z) < detector.video.sizeRangeMin || uint32_t(z) > detector.video.sizeRangeMax)) {
    return {};
  }
  if (SkipsSmallFaces(*detector.frame.statistics, uint32_t(z))) return {};
  Rect region = detector.frame.scan.scanRegion;
  const int32_t g = std::max(RoundShiftUp<10>(49 * z), 2);
  if (g < m) {
    // Successive cycles start the grid at other positions between the coarse steps.
    const int32_t q = (int32_t(detector.steps.base) * 1024) / g;
    if (q >= 1024) {
      const int32_t k = (q >> 10) + ((q & 1023) != 0 ? 1 : 0);
      const auto phase = int32_t(detector.video.gridPhase);
      const int32_t dx = (m * (phase % k)) / k;
      const int32_t dy = (m * (phase / k)) / k;
      region = {region.x + dx, region.y + dy, region.width - dx, region.height - dy};
    }
  }
  const int32_t pitch = std::max(m, g);
  const int32_t across = region.width - z - 2 * g - 3;
  const int32_t down = region.height - z - 2 * g - 3;
  const uint32_t count =
      across > 0 && down > 0 ? uint32_t(across / pitch) * uint32_t(down / pitch) : 0;
  return {region, count};
}

bool IsRightAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == -90 || angle == 180;
}

// Scans from `level` with the position budget, the first level from `offset`.
Status ScanLevels(FaceDetectorObject& detector, const uint32_t* counts, uint32_t level,
                  int64_t budget, uint32_t offset, bool unlimited, int32_t angle, int32_t view) {
  const ScalePlan& plan = detector.scalePlan;
  for (; level < plan.count && detector.faceCount < detector.requested.maxFaces; ++level) {
    const ScaleLevel& scales = plan.levels[level];
    WindowState& window = detector.window;
    window.baseWindow = int32_t(scales.window);
    window.angle = scales.window == kSmallWindow && !IsRightAngle(angle) ? 0 : angle;
    window.view = view;
    detector.acceptanceThreshold = kAcceptanceThreshold;
    const Level measured = MeasureLevel(detector, scales);
    const auto count = int32_t(unlimited ? INT32_MAX : std::min<int64_t>(budget, INT32_MAX));
    MIREL_TRY(
        ScanLevel(detector, scales.scale, scales.confirmScale, measured.region, count, offset));
    budget += int64_t{offset} - counts[level];
    offset = 0;
    if (!unlimited && budget < 1) break;
  }
  return Status::kOk;
}

}  // namespace

ScanSlice SliceOfFrame(uint64_t total, uint32_t frames, uint32_t percent, uint32_t frame) {
  if (frames <= 1) return {int64_t(total), 0, true};
  // With per = (100 N - P) / 100 frames after the first, share = (total (100 per) / (100 N - P))
  // / per positions each, and the rest first.
  const uint64_t n = frames;
  const uint64_t p = percent;
  const uint64_t f = frame;
  const uint64_t span = 100 * n > p ? 100 * n - p : 0;
  const uint64_t per = span / 100;
  const uint64_t share = per != 0 ? (total * (per * 100) / span) / per : 0;
  const uint64_t rest = total - per * share;
  const uint64_t first = p / 100;
  if (f == first) return {int64_t(rest + (p == 100 * f ? share : 0)), 0, false};
  if (f > first) {
    return {int64_t(share), rest + share * (f - 1 - first) + (p % 100 == 0 ? share : 0), false};
  }
  return {0, 0, false};
}

Status ScanFullFrame(FaceDetectorObject& detector, int32_t angle, int32_t view) {
  const uint32_t levels = detector.scalePlan.count;
  auto counts = HeapArray<uint32_t>::Zeroed(*detector.heap, std::max<uint32_t>(levels, 1));
  Status status = Status::kOk;
  if (!counts) {
    status = Status::kOutOfMemory;
  } else {
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i) {
      counts[i] = MeasureLevel(detector, detector.scalePlan.levels[i]).count;
      total += counts[i];
    }
    const ScanSlice slice =
        SliceOfFrame(total, detector.effective.framesPerFullScan, detector.effective.workPercent,
                     detector.framesSinceFullScan);
    if (slice.whole || slice.budget >= 1) {
      // The level in which the slice starts, and its position there.
      uint32_t level = 0;
      uint64_t before = 0;
      while (level < levels && before + counts[level] <= slice.offset && slice.offset >= 1) {
        before += counts[level++];
      }
      if (level < levels) {
        status = ScanLevels(detector, counts.data(), level, slice.budget,
                            uint32_t(slice.offset - before), slice.whole, angle, view);
      }
    }
  }
  counts = {};
  if (detector.progress.Report(PROGRESS_STEP, 1)) {
    return Status::kDetectionCancelled;
  }
  return status;
}

}  // namespace mirel::detector
