// Still-image detection: the work estimate, the maps, the level loop and the second pass.
#include <algorithm>

#include "base/fixed_point.h"
#include "detector/colour_map.h"
#include "detector/detection.h"
#include "detector/statistics.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kMapsShare = 25;  // Percent of the scan's work that the maps count for.
constexpr uint32_t kSecondPassBrightness = 40;
constexpr uint32_t kDenseColour = 512;
constexpr uint32_t kSomeColour = 10;
// ToneCurveFor maps index 4 to the last table of kToneCurves, the S-shaped one.
constexpr uint32_t kSecondPassCurve = 4;

// The progress of a still scan: the units of each level of the plan, its positions as a share of
// the first level's, the first counting 1; and their total over the entries of the scan list.
struct StillWork {
  uint32_t levelUnits[kMaxLevels];
  uint32_t total;
};

// Serves progress reports only; which levels are scanned does not depend on it. Levels that
// SkipsSmallFaces rejects, or whose faces do not fit the region, have no positions.
StillWork EstimateWork(const ScalePlan& plan, const FrameStatistics& statistics, const Rect& region,
                       uint32_t minStep, uint32_t scans) {
  StillWork work = {};
  uint64_t first = 1;
  uint64_t total = 1;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const ScaleLevel& level = plan.levels[i];
    uint64_t positions = 0;
    if (!SkipsSmallFaces(statistics, level.FaceSize())) {
      // The step is about 4.8 % of the face size, at least 2 pixels. In a 640 x 480 region with a
      // minStep of 2, faces of 200 pixels step by 10 and give 41 * 25 = 1025 positions; faces of
      // 22 pixels step by 2 and give 305 * 225 = 68625.
      const int64_t size = RoundShiftUp<10>(int64_t{level.scale} * level.window);
      const int64_t step = std::max<int64_t>(RoundShiftUp<10>(size * 49), 2);
      const int64_t g = std::max<int64_t>(step, minStep);
      const int64_t across = region.width - size - 2 * step - 3;
      const int64_t down = region.height - size - 2 * step - 3;
      if (across > 0 && down > 0) positions = uint64_t(across / g) * uint64_t(down / g);
    }
    // At least 1, because later levels are divided by it. With the 1025 positions above as the
    // first level, 68625 positions count as 66 units.
    if (i == 0) first = std::max<uint64_t>(positions, 1);
    const uint64_t units = i == 0 ? 1 : positions / first;
    work.levelUnits[i] = static_cast<uint32_t>(units);
    if (i > 0) total += units;
  }
  work.total = static_cast<uint32_t>(std::min<uint64_t>(total * scans, UINT32_MAX / 4));
  return work;
}

// Ends a detection that stops early: the candidates so far become faces.
Status StopScan(FaceDetectorObject& detector, Status status) {
  if (!IsListEmpty(detector.faces)) GroupCandidates(*detector.heap, detector.faces);
  detector.progress.Report(PROGRESS_END, 0);
  return status;
}

// Runs the whole plan once, for either pass. A status other than kOk or a cancelled report ends it
// at once, and the caller then goes through StopScan to keep the candidates found so far.
Status ScanLevels(FaceDetectorObject& detector, const StillWork& work) {
  const ScalePlan& plan = detector.scalePlan;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const ScaleLevel& level = plan.levels[i];
    // Set anew for each level, so that nothing left by the level before carries over.
    detector.acceptanceThreshold = kAcceptanceThreshold;
    detector.window.angle = 0;
    detector.window.view = kFrontalView;
    detector.window.baseWindow = static_cast<int32_t>(level.window);
    // A skipped level still goes through ScanLevel, with an empty region, and still reports its
    // units.
    const bool skipped = SkipsSmallFaces(*detector.frame.statistics, level.FaceSize());
    const Rect region = skipped ? Rect{} : detector.frame.scan.scanRegion;
    const Status status =
        ScanLevel(detector, level.scale, level.confirmScale, region, INT32_MAX, 0);
    if (status != Status::kOk) return status;
    if (detector.progress.Report(PROGRESS_STEP, int32_t(work.levelUnits[i]))) {
      return Status::kDetectionCancelled;
    }
  }
  return Status::kOk;
}

// Needs the results of AnalyseFrameStatistics, as colourFlag decides whether the colour class map
// is built. The map region is the whole image even when the scan region is smaller.
void BuildMaps(FaceDetectorObject& detector) {
  const WorkingImage& image = *detector.frame.scan.working;
  detector.frame.scan.mapRegion = {0, 0, int32_t(image.width), int32_t(image.height)};
  if (detector.frame.statistics->colourFlag != 0) BuildColourClassMap(detector.frame);
  BuildFeatureMaps(detector.frame, detector.window, detector.frame.scan.scanRegion, true);
}

// With colourFlag at 0 the gate level stays as it was. Both comparisons are strict: a
// halfClassDensity of 512 leaves the choice to classDensity, and a classDensity of 10 turns the
// gate off.
void ChooseGateLevel(FrameStatistics& stats, bool colour) {
  if (stats.colourFlag == 0) return;
  if (colour && stats.halfClassDensity > kDenseColour) {
    SetGateLevel(stats, kGateSecond);
  } else if (colour && stats.classDensity > kSomeColour) {
    SetGateLevel(stats, kGateFirst);
  } else {
    SetGateLevel(stats, kGateOff);
  }
}

// After the second pass, which scans without the colour gate: when some candidates are coloured
// like skin, the others go.
void KeepColouredCandidates(Heap& heap, ListLink& faces, const FrameBuffers& frame) {
  const FrameStatistics& stats = *frame.statistics;
  if (stats.colourFlag == 0) return;  // The colour integral was not built for this frame.
  const IntegralImage& integral = *frame.scan.colourIntegral;
  bool anyStrong = false;
  bool anyWeak = false;
  // The colour integral has half the image's resolution, so the box is halved and its area
  // quartered. A 40 x 40 box has an area of 400; with a first threshold of 32768 a sum of 200 is
  // weak and one of 400 strong.
  const auto measure = [&](const FaceRecord& face, bool& strong, bool& weak) {
    const Rect& box = face.workingBox;
    const uint32_t sum =
        ColourClassSum(integral, box.x / 2, box.y / 2, box.width >> 1, box.height >> 1);
    const uint64_t area = (uint64_t(box.width) * uint64_t(box.height)) >> 2;
    strong = sum >= ((stats.secondGateThreshold * area) >> 16);
    weak = sum >= ((stats.firstGateThreshold * area) >> 16);
  };
  // The first walk only finds the best class present, because it sets the bar for the second: one
  // strong candidate is enough to remove the merely weak ones. If none is even weak, all stay.
  ForEachFace(faces, [&](FaceRecord& face) {
    bool strong = false;
    bool weak = false;
    measure(face, strong, weak);
    anyStrong |= strong;
    anyWeak |= weak;
  });
  if (!anyStrong && !anyWeak) return;
  ForEachFace(faces, [&](FaceRecord& face) {
    bool strong = false;
    bool weak = false;
    measure(face, strong, weak);
    if (anyStrong ? !strong : !weak) RemoveFace(heap, &face);
  });
}

Status FinishStill(FaceDetectorObject& detector) {
  // A cancelled eye search keeps the faces.
  if (LocateEyes(detector) == Status::kOutOfMemory) return Status::kOutOfMemory;
  detector.progress.Report(PROGRESS_END, 0);
  return Status::kOk;
}

// With the highest accuracy, a frame without faces is scanned again through the S-shaped curve.
Status SecondPass(FaceDetectorObject& detector, const StillWork& work) {
  // The first pass's curve and gate are saved before they are overwritten, as they decide which
  // maps can be used again.
  FrameStatistics& stats = *detector.frame.statistics;
  const uint32_t previousCurve = stats.toneCurve;
  const uint8_t previousGate = stats.gateLevel;
  stats.toneCurve = kSecondPassCurve;
  SetGateLevel(stats, OptionsOf(detector).colour ? kGateFirst : kGateOff);
  // With the same curve and gate a new scan would have nothing different to work on, so the empty
  // result stands.
  if (previousCurve == kSecondPassCurve && stats.gateLevel == previousGate) {
    return FinishStill(detector);
  }
  // A gate level of 0 in the first pass calls for all maps again. Otherwise the colour class map
  // is kept, and the feature maps are redone only if the curve has changed.
  if (previousGate == 0) {
    BuildMaps(detector);
  } else if (previousCurve != kSecondPassCurve) {
    BuildFeatureMaps(detector.frame, detector.window, detector.frame.scan.scanRegion, true);
  }
  // The gate was set above only for the comparison and the maps; the scan itself runs without it,
  // and KeepColouredCandidates applies colour afterwards, before grouping, so that removed
  // candidates do not enter a group.
  SetGateLevel(stats, kGateOff);
  if (const Status status = ScanLevels(detector, work); status != Status::kOk) {
    return StopScan(detector, status);
  }
  if (!IsListEmpty(detector.faces))
    KeepColouredCandidates(*detector.heap, detector.faces, detector.frame);
  GroupCandidates(*detector.heap, detector.faces);
  return FinishStill(detector);
}

}  // namespace

Status DetectStill(FaceDetectorObject& detector) {
  const WorkingImage& image = *detector.frame.scan.working;
  const auto width = int32_t(image.width);
  const auto height = int32_t(image.height);
  Rect& region = detector.frame.scan.scanRegion;
  // A reduced region is centred: at 50 % of the width and all of the height, a 640 x 480 image
  // gives x = 160, y = 0, 320 x 480.
  if (detector.effective.scanWidth <= 99 || detector.effective.scanHeight <= 99) {
    const int32_t w = int32_t(int64_t{width} * detector.effective.scanWidth / 100);
    const int32_t h = int32_t(int64_t{height} * detector.effective.scanHeight / 100);
    region = {(width - w) >> 1, (height - h) >> 1, w, h};
  } else {
    region = {0, 0, width, height};
  }

  // Runs before AnalyseFrameStatistics, so it sees the statistics as they stood on entry.
  const StillWork work = EstimateWork(detector.scalePlan, *detector.frame.statistics, region,
                                      detector.steps.minimum, detector.scanList.count);
  // A total of 200 is announced as 250 with the share for the maps, and as 500 when a second pass
  // may follow.
  uint32_t announced = work.total + kMapsShare * work.total / 100;
  if (OptionsOf(detector).highestAccuracy) announced *= 2;
  if (detector.progress.Report(PROGRESS_START, int32_t(announced)))
    return Status::kDetectionCancelled;

  // Without its statistics the frame would look flat throughout, and no face would be reported
  // where memory ran out.
  MIREL_TRY(AnalyseFrameStatistics(detector));
  BuildMaps(detector);
  if (detector.progress.Report(PROGRESS_STEP, int32_t(kMapsShare * work.total / 100))) {
    return Status::kDetectionCancelled;
  }
  // Must wait for BuildMaps and come before ScanLevels, which scans under the gate chosen here.
  ChooseGateLevel(*detector.frame.statistics, OptionsOf(detector).colour);

  if (const Status status = ScanLevels(detector, work); status != Status::kOk) {
    return StopScan(detector, status);
  }
  GroupCandidates(*detector.heap, detector.faces);
  // Frames below the brightness limit have already been scanned through a brightening curve,
  // chosen by AnalyseFrameStatistics, so they get no second pass.
  if (!OptionsOf(detector).highestAccuracy || !IsListEmpty(detector.faces) ||
      detector.frame.statistics->brightness < kSecondPassBrightness) {
    return FinishStill(detector);
  }
  return SecondPass(detector, work);
}

}  // namespace mirel::detector
