#include "tools/detector/detection_funnel.h"

#include <algorithm>
#include <cmath>

#include "base/fixed_point.h"
#include "base/heap.h"
#include "detector/detector.h"
#include "detector/statistics.h"
#include "detector/still/level_scan.h"
#include "detector/still/pipeline.h"
#include "engine/analysis_copy.h"
#include "engine/face_detection.h"
#include "image/image.h"
#include "support/canvas.h"
#include "support/frame.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Picture;
using support::Vec2;

// A window near a face: its centre within this share of the face's side, its side within these
// times the face's.
constexpr double kNearShift = 0.35;
constexpr double kLeastSide = 0.55;
constexpr double kMostSide = 2;

// A candidate of the scan before grouping, in working-image pixels.
struct Candidate {
  Rect box;
  int level;
  int angle;
  int view;
  int score;
};

// A face in working-image pixels.
struct Target {
  Vec2 centre;
  double side;

  bool IsNear(double x, double y, double size) const {
    return std::abs(x - centre.x) <= kNearShift * side &&
           std::abs(y - centre.y) <= kNearShift * side && size >= kLeastSide * side &&
           size <= kMostSide * side;
  }
  bool IsNear(const Rect& box) const {
    return IsNear(box.x + (box.width - 1) / 2.0, box.y + (box.height - 1) / 2.0, box.width);
  }
};

// The detector of the engine's request, run on the picture's analysis copy.
DetectorPtr DetectAsEngine(const Picture& picture, Image& copy) {
  const support::Frame frame(picture, FORMAT_YUYV);
  Heap& heap = DefaultHeap();
  if (MakeAnalysisCopy(heap, *frame.image(), kDetectorSide, copy) != Status::kOk) return nullptr;
  DetectorPtr detector;
  const Status status = DetectOnCopy(heap, copy, 0, detector);
  return status == Status::kOk || status == Status::kNotApplicable ? std::move(detector) : nullptr;
}

// Sets the detector up for a level as the still detection does; false when the level is skipped.
bool StartLevel(detector::FaceDetectorObject& d, const detector::ScaleLevel& level) {
  d.acceptanceThreshold = detector::kAcceptanceThreshold;
  d.window.angle = 0;
  d.window.view = detector::kFrontalView;
  d.window.baseWindow = static_cast<int32_t>(level.window);
  return !detector::SkipsSmallFaces(*d.frame.statistics, level.FaceSize());
}

// The levels scanned again after the detection, on its maps, with the candidates of each kept;
// `agrees` whether grouping them gives as many faces as the detection reported.
std::vector<Candidate> Rescan(detector::FaceDetectorObject& d, int reported, bool& agrees) {
  DropFaces(d);
  std::vector<Candidate> candidates;
  const detector::ScalePlan& plan = d.scalePlan;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const detector::ScaleLevel& level = plan.levels[i];
    const Rect region = StartLevel(d, level) ? d.frame.scan.scanRegion : Rect{};
    if (detector::ScanLevel(d, level.scale, level.confirmScale, region, INT32_MAX, 0) !=
        Status::kOk)
      break;
    size_t seen = 0;
    detector::ForEachFace(d.faces, [&](detector::FaceRecord& face) {
      if (seen++ < candidates.size()) return;
      candidates.push_back({face.workingBox, static_cast<int>(i), face.detectionAngle,
                            face.internalView, face.score});
    });
  }
  detector::GroupCandidates(*d.heap, d.faces);
  int grouped = 0;
  detector::ForEachFace(d.faces, [&](detector::FaceRecord&) { ++grouped; });
  agrees = grouped == reported;
  DropFaces(d);
  return candidates;
}

// The scan cascade's margin of a passing score, as a share of its final threshold.
double ScanMargin(const detector::WindowState& window, int32_t score) {
  const detector::SoftCascade* cascade =
      detector::CascadeFor(window.angleBin, window.view, window.baseWindow, 0);
  if (cascade == nullptr || cascade->finalThreshold == 0 || cascade->scoreScale == 0) return -1;
  const double sum = std::ldexp(score, 16) / cascade->scoreScale;
  return sum / std::abs(cascade->finalThreshold);
}

// Whether face creation keeps a hit; the candidate that it makes goes again.
bool CreationKeeps(detector::FaceDetectorObject& d, Rect box, int32_t total, int32_t counter) {
  if (detector::CreateFaceFromHit(d, box, total, 0, 0, counter) != Status::kOk) return false;
  detector::RemoveFace(*d.heap, detector::FaceOf(d.faces.previous));
  return true;
}

// The furthest of the scan's tests that a face's windows reach, and their figures.
struct Sweep {
  FaceTrace trace;
  bool tried = false;       // Some near window was scanned.
  bool measured = false;    // Some near window passed the contrast test.
  bool scanPassed = false;  // ...the scan cascade.
  bool refinePassed = false;
  bool admitted = false;  // A passing window that the colour gate admits.
  bool kept = false;      // ...and that face creation keeps.
};

// One window of a level for every entry of the scan list; `verify` tries face creation on the
// passing windows that the gate admits until one is kept.
void TryWindow(detector::FaceDetectorObject& d, detector::LevelScan& scan, int32_t x, int32_t y,
               bool verify, Sweep& sweep) {
  const detector::FrameStatistics& stats = *d.frame.statistics;
  const bool gated = stats.colourFlag != 0 && stats.gateLevel != 0;
  for (uint32_t e = 0; e < d.scanList.count; ++e) {
    const detector::LevelScan::Trial trial = scan.TryWindow(e, x, y);
    if (!trial.scanned || trial.scan == detector::kWindowOutside) continue;
    sweep.tried = true;
    if (trial.scan == detector::kWindowContrast) continue;
    sweep.measured = true;
    if (trial.scan <= 0) continue;
    sweep.scanPassed = true;
    sweep.trace.bestMargin = std::max(sweep.trace.bestMargin, ScanMargin(d.window, trial.scan));
    if (trial.refine <= 0) continue;
    sweep.refinePassed = true;
    sweep.trace.bestTotal = std::max(sweep.trace.bestTotal, trial.total);
    if (trial.total < d.acceptanceThreshold) continue;
    ++sweep.trace.passingWindows;
    if (!verify || sweep.kept) continue;
    if (gated) {
      const detector::LevelScan::ColourVerdict verdict = scan.JudgeColour(x, y);
      if (!verdict.skin && !verdict.grey) continue;
    }
    sweep.admitted = true;
    sweep.kept = CreationKeeps(d, trial.box, trial.total, trial.counter);
  }
}

// Every window near the face at every level, at the level's fine step.
void SweepLevels(detector::FaceDetectorObject& d, const Target& target, bool verify, Sweep& sweep) {
  const detector::ScalePlan& plan = d.scalePlan;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const detector::ScaleLevel& level = plan.levels[i];
    if (!StartLevel(d, level)) continue;
    const auto size = static_cast<int32_t>((level.scale * level.window) >> 10);
    if (size < kLeastSide * target.side || size > kMostSide * target.side) continue;
    detector::LevelScan scan(d, level.scale, level.confirmScale);
    const int32_t step = std::max(RoundShiftUp<10>(static_cast<int32_t>(level.scale)), 1);
    const double reach = kNearShift * target.side;
    const double half = (size - 1) / 2.0;
    const auto x0 = static_cast<int32_t>(std::ceil(target.centre.x - reach - half));
    const auto y0 = static_cast<int32_t>(std::ceil(target.centre.y - reach - half));
    for (int32_t y = y0; y + half <= target.centre.y + reach; y += step)
      for (int32_t x = x0; x + half <= target.centre.x + reach; x += step)
        TryWindow(d, scan, x, y, verify, sweep);
  }
}

Stage StageOf(const Sweep& sweep, bool gated) {
  if (sweep.trace.passingWindows > 0) {
    if (gated && !sweep.admitted) return Stage::kMask;
    return sweep.kept ? Stage::kGrid : Stage::kVerification;
  }
  if (sweep.refinePassed) return Stage::kSum;
  if (sweep.scanPassed) return Stage::kRefine;
  if (sweep.measured) return Stage::kScanCascade;
  return sweep.tried ? Stage::kContrast : Stage::kNoWindow;
}

FaceTrace TraceFace(detector::FaceDetectorObject& d, const Target& target, bool found,
                    std::span<const Candidate> candidates) {
  const bool candidate =
      std::ranges::any_of(candidates, [&](const Candidate& c) { return target.IsNear(c.box); });
  Sweep sweep;
  const bool verify = !found && !candidate;
  SweepLevels(d, target, verify, sweep);
  const detector::FrameStatistics& stats = *d.frame.statistics;
  sweep.trace.stage = found       ? Stage::kFound
                      : candidate ? Stage::kFinalList
                                  : StageOf(sweep, stats.colourFlag != 0 && stats.gateLevel != 0);
  return sweep.trace;
}

// The best candidate of each angle and view whose centre lies within half the face's side of it.
std::vector<Reading> ReadingsOf(const Target& target, std::span<const Candidate> candidates,
                                double toPicture) {
  std::vector<Reading> readings;
  for (const Candidate& c : candidates) {
    const Vec2 centre = {c.box.x + (c.box.width - 1) / 2.0, c.box.y + (c.box.height - 1) / 2.0};
    if (Length(centre - target.centre) > 0.5 * target.side) continue;
    auto reading = std::ranges::find_if(
        readings, [&](const Reading& r) { return r.angle == c.angle && r.view == c.view; });
    if (reading == readings.end()) reading = readings.insert(readings.end(), {c.angle, c.view});
    ++reading->candidates;
    if (c.score <= reading->score) continue;
    reading->score = c.score;
    reading->box = {static_cast<int>(c.box.x * toPicture), static_cast<int>(c.box.y * toPicture),
                    static_cast<int>(c.box.width * toPicture),
                    static_cast<int>(c.box.height * toPicture)};
  }
  return readings;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  const int64_t w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int64_t h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0);
}

// The candidate that a reported face grew from: the one that overlaps it most.
FalseFaceTrace TraceFalseFace(detector::FaceDetectorObject& d, const DetectorFace& face,
                              std::span<const Candidate> candidates) {
  FalseFaceTrace trace;
  trace.eyes = face.eyes[0].width > 0 || face.eyes[1].width > 0;
  const detector::FrameStatistics& stats = *d.frame.statistics;
  trace.gated = stats.colourFlag != 0 && stats.gateLevel != 0;
  const auto best = std::ranges::max_element(
      candidates, {}, [&](const Candidate& c) { return OverlapArea(c.box, face.box); });
  if (best == candidates.end()) return trace;
  const detector::ScaleLevel& level = d.scalePlan.levels[best->level];
  trace.baseWindow = static_cast<int>(level.window);
  trace.level = best->level;
  trace.view = best->view;
  trace.angle = best->angle;
  if (trace.gated) {
    StartLevel(d, level);
    const detector::LevelScan scan(d, level.scale, level.confirmScale);
    const detector::LevelScan::ColourVerdict verdict = scan.JudgeColour(best->box.x, best->box.y);
    trace.greyRule = !verdict.skin && verdict.grey;
  }
  return trace;
}

}  // namespace

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::kNoWindow: return "no near window scanned";
    case Stage::kContrast: return "contrast test";
    case Stage::kScanCascade: return "pre-tests, scan cascade";
    case Stage::kRefine: return "refine cascade";
    case Stage::kSum: return "neighbourhood sum";
    case Stage::kGrid: return "real scan grid";
    case Stage::kVerification: return "upright-patch verification";
    case Stage::kMask: return "skin-colour mask";
    case Stage::kFinalList: return "grouping, eyes, final list";
    case Stage::kFound: return "found";
  }
  return "";
}

PictureTrace TracePicture(const Picture& picture, std::span<const LabelledFace> labels,
                          const std::vector<bool>& found) {
  PictureTrace result;
  Image copy;
  const DetectorPtr handle = DetectAsEngine(picture, copy);
  if (!handle) return result;
  detector::FaceDetectorObject& d = detector::ObjectOf(*handle);
  const double toPicture =
      1.0 * std::max(picture.width, picture.height) / std::max(copy.width, copy.height);

  std::vector<DetectorFace> reported;
  const FaceDetectorOps& ops = *handle->ops;
  for (DetectorFace* face = ops.nextFace(handle.get(), nullptr); face != nullptr;
       face = ops.nextFace(handle.get(), face))
    reported.push_back(*face);
  const std::vector<Candidate> candidates =
      Rescan(d, static_cast<int>(reported.size()), result.rescanAgrees);

  for (size_t i = 0; i < labels.size(); ++i) {
    const Target target = {labels[i].centre * (1 / toPicture), labels[i].side / toPicture};
    result.faces.push_back(TraceFace(d, target, found[i], candidates));
    result.faces.back().readings = ReadingsOf(target, candidates, toPicture);
  }
  for (const DetectorFace& face : reported) {
    const Rect& b = face.box;
    const Rect box = {static_cast<int>(b.x * toPicture), static_cast<int>(b.y * toPicture),
                      static_cast<int>(b.width * toPicture),
                      static_cast<int>(b.height * toPicture)};
    if (std::ranges::none_of(labels, [&](const LabelledFace& l) { return l.IsFoundBy(box); }))
      result.falseFaces.push_back(TraceFalseFace(d, face, candidates));
  }
  return result;
}

}  // namespace mirel::tools
