// Candidates from the scan's hits: the record, the statistics of the face's centre, and the
// verification of tilted or doubtful candidates on an upright patch.
#include <algorithm>

#include "base/fixed_point.h"
#include "base/trig.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {
namespace {

constexpr int32_t kPatchSide = 26;
constexpr int32_t kVerifyThreshold = 150;
constexpr int32_t kCentreShareQ10 = 410;  // The central box is 40 % of the face.
constexpr int32_t kLeastCentre = 10;
constexpr int32_t kFullSampling = 20;
constexpr int32_t kGrid = 10;
constexpr uint32_t kDarkFace = 20;
constexpr uint32_t kSkinLumaLimit = 240;
constexpr uint32_t kVerifyFlags = kUseRefineCascade | kMeasureContrast | 0x8 | kSkipPretests;

bool IsRightAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == 180 || angle == -90;
}

// One below the first bin whose running total reaches the target; 0 at bin 0.
int32_t Percentile(const uint32_t* histogram, uint32_t target) {
  uint32_t sum = 0;
  for (int32_t bin = 0; bin < 256; ++bin) {
    sum += histogram[bin];
    if (sum >= target) return bin == 0 ? 0 : bin - 1;
  }
  return 255;
}

struct CentralBox {
  int32_t x, y, w, h;
  bool sampleAll;

  int32_t column(int32_t k) const {
    return sampleAll ? k : int32_t((int64_t{k} * ((int64_t{w} << 16) / kGrid)) >> 16);
  }
  int32_t row(int32_t j) const {
    return sampleAll ? j : int32_t((int64_t{j} * ((int64_t{h} << 16) / kGrid)) >> 16);
  }
  int32_t columns() const { return sampleAll ? w : kGrid; }
  int32_t rows() const { return sampleAll ? h : kGrid; }
};

CentralBox CentralBoxOf(const Rect& box) {
  const int32_t w =
      std::min(std::max(RoundShiftUp<10>(kCentreShareQ10 * box.width), kLeastCentre), box.width);
  const int32_t h =
      std::min(std::max(RoundShiftUp<10>(kCentreShareQ10 * box.height), kLeastCentre), box.height);
  return {box.x + ((box.width - w) >> 1), box.y + ((box.height - h) >> 1), w, h,
          std::min(w, h) < kFullSampling};
}

// Calls visit(luma, U, V, class) for each sample of the central box.
template <typename Visit>
void ForEachSample(const FrameBuffers& frame, const CentralBox& centre, Visit visit) {
  const WorkingImage& image = *frame.scan.working;
  const ColourClassMap& map = *frame.scan.colourMap;
  const bool colour = frame.statistics->colourFlag != 0;  // Else the map was not built.
  for (int32_t j = 0; j < centre.rows(); ++j) {
    const int32_t dy = centre.row(j);
    const int32_t y = centre.y + dy;
    const int32_t halfRow = (centre.y >> 1) + (dy >> 1);
    for (int32_t k = 0; k < centre.columns(); ++k) {
      const int32_t dx = centre.column(k);
      const int32_t halfColumn = (centre.x >> 1) + (dx >> 1);
      const uint8_t* pair = image.chroma() + size_t(halfRow) * image.width + 2 * halfColumn;
      const uint8_t cls = colour ? map.data[size_t(halfRow) * map.width + halfColumn] : 0;
      visit(image.luma()[size_t(y) * image.width + centre.x + dx], pair[0], pair[1], cls);
    }
  }
}

// Luma mean, deviation and percentiles of the face's centre, its colour classes, and the range
// of U and V over its skin-toned samples; the ranges are kept only with `colourRanges`
// (DETECTOR_FLAG_COLOUR) in a frame that is not dark.
void MeasureFace(Heap& heap, const FrameBuffers& frame, bool colourRanges, FaceRecord& face) {
  const FrameStatistics& stats = *frame.statistics;
  face.colour.rangesMeasured = colourRanges && stats.brightness > 39 ? 1 : 0;
  const auto histogram = HeapArray<uint32_t>::Zeroed(heap, 256);
  if (!histogram) return;

  const CentralBox centre = CentralBoxOf(face.workingBox);
  const bool colour = stats.colourFlag != 0;
  uint64_t sum = 0;
  uint64_t squares = 0;
  uint32_t samples = 0;
  uint32_t entries = 0;
  ForEachSample(frame, centre, [&](uint32_t luma, uint8_t, uint8_t, uint8_t cls) {
    sum += luma;
    squares += luma * luma;
    ++samples;
    if (colour) {
      ++face.colour.classCounts[std::min<uint8_t>(cls, 2)];
      if (cls < stats.gateLevel) return;
    }
    ++histogram[luma];
    ++entries;
  });
  if (entries > 0) {
    face.colour.lumaLow = Percentile(histogram.data(), std::max((154 * entries) >> 10, 1u));
    face.colour.lumaHigh = Percentile(histogram.data(), std::max((251 * entries) >> 8, 1u));
  }
  if (samples < 2) return;
  face.colour.lumaMean = int32_t(sum / samples);
  const uint64_t spread = uint64_t{samples} * squares - sum * sum;
  face.colour.lumaDeviation = int32_t(IntegerSqrt64(spread / (uint64_t{samples} * (samples - 1))));

  if (uint32_t(face.colour.lumaMean) < kDarkFace) face.colour.rangesMeasured = 0;
  if (face.colour.rangesMeasured == 0) return;
  const uint32_t high = std::min<uint32_t>(face.colour.lumaHigh, kSkinLumaLimit);
  const bool gated = colour && stats.gateLevel != kGateOff;
  int32_t range[4] = {255, 0, 255, 0};  // Least and most U, least and most V.
  const auto widen = [](int32_t value, int32_t& least, int32_t& most) {
    if (value < least) {
      least = value;
    } else if (value > most) {
      most = value;
    }
  };
  ForEachSample(frame, centre, [&](uint32_t luma, uint8_t u, uint8_t v, uint8_t cls) {
    if (luma < uint32_t(face.colour.lumaLow) || luma > high || (gated && cls < stats.gateLevel))
      return;
    widen(u, range[0], range[1]);
    widen(v, range[2], range[3]);
  });
  face.colour.minU = range[0];
  face.colour.maxU = range[1];
  face.colour.minV = range[2];
  face.colour.maxV = range[3];
}

// t(d, c) = (((1024 d c) >> 10) + 32) >> 6: an offset of d pixels turned, in Q10.
int32_t TurnedQ10(int32_t d, int32_t trig) { return (((1024 * d * trig) >> 10) + 32) >> 6; }

// The working box with a margin of 0.024 of its width, turned upright onto the patch.
void CutUpright(const WorkingImage& image, const FaceRecord& face, Patch& patch) {
  const Rect& box = face.workingBox;
  const int32_t margin = std::max(RoundShiftUp<10>(49 * box.width) / 2, 1);
  const int32_t x0 = std::max(box.x - margin, 0);
  const int32_t y0 = std::max(box.y - margin, 0);
  const int32_t ew = std::min(int32_t(image.width) - 1 - x0, box.width + 2 * margin);
  const int32_t eh = std::min(int32_t(image.height) - 1 - y0, box.height + 2 * margin);
  ResampleRotatedPatch(image, patch.image, face.detectionAngle, x0, y0, x0 + ew / 2, y0 + eh / 2,
                       uint32_t(ew << 10) / (kPatchSide - 1));
}

// The scores of the window on the patch: their sum, the positive ones and the best position.
struct PatchScores {
  int32_t total = 0;
  int32_t count = 0;
  int32_t best = 0;
  int32_t bx = 2;
  int32_t by = 2;
};

// The centre, the four diagonal neighbours and, with any score, two more around the best.
PatchScores ScorePatch(WindowState& window) {
  PatchScores scores;
  const auto test = [&](int32_t px, int32_t py) {
    const int32_t score = ClassifyWindow(window, px, py, kVerifyFlags);
    if (score > 0) {
      scores.total += score;
      ++scores.count;
    }
    if (score > scores.best) {
      scores.best = score;
      scores.bx = px;
      scores.by = py;
    }
  };
  test(2, 2);
  test(1, 3);
  test(1, 1);
  test(3, 3);
  test(3, 1);
  if (scores.total > 1) {
    test(2, scores.by);
    test(scores.bx, 2);
  }
  return scores;
}

// The best position moves the box by at most a pixel each way, turned by the face's angle, and
// keeps it inside the width x height frame.
void MoveToBest(FaceRecord& face, const PatchScores& scores, int32_t width, int32_t height) {
  const int32_t c = CosineDegrees(face.detectionAngle);
  const int32_t sn = SineDegrees(face.detectionAngle);
  const int32_t dx = scores.bx - 2;
  const int32_t dy = scores.by - 2;
  Rect& moved = face.workingBox;
  moved.x += RoundShiftUp<10>(TurnedQ10(dx, c) - TurnedQ10(dy, sn));
  moved.y += RoundShiftUp<10>(TurnedQ10(dx, sn) + TurnedQ10(dy, c));
  moved.x = std::clamp(moved.x, 0, width - 1);
  moved.y = std::clamp(moved.y, 0, height - 1);
  moved.width = std::min(moved.width, width - moved.x);
  moved.height = std::min(moved.height, height - moved.y);
}

// The candidate again on a 26-pixel patch cut out upright. False when it fails or memory runs
// out.
bool Verify(FaceDetectorObject& detector, FaceRecord& face) {
  const BorrowedWindow saved = BorrowedWindow::Save(detector);
  WindowState& window = detector.window;
  detector.acceptanceThreshold = kAcceptanceThreshold;
  window.view = face.face.view;
  window.baseWindow = 22;
  window.angle = 0;

  Patch patch;
  if (AllocatePatch(*detector.heap, kPatchSide, kPatchSide, patch) != Status::kOk) {
    saved.Restore(detector);
    return false;
  }
  CutUpright(*detector.frame.scan.working, face, patch);
  window.scale = 1024;
  window.scaleNormaliser = 1024;
  const NormaliserShifts shifts = WindowNormaliserShifts(22, detector.frame.squaredSumShift);
  window.firstShift = shifts.first;
  window.secondShift = shifts.second;
  detector.frame.statistics->colourFlag = 0;
  UsePatch(detector, patch, {0, 0, kPatchSide, kPatchSide});

  const int32_t s = window.sensitivity;
  const int32_t threshold =
      s >= 0 ? kVerifyThreshold : RoundShiftUp<10>(kVerifyThreshold * (1024 - 1024 * s / 100));
  const PatchScores scores = ScorePatch(window);
  saved.Restore(detector);
  if (scores.total < threshold) return false;
  MoveToBest(face, scores, detector.frameWidth, detector.frameHeight);
  face.score = scores.total;
  face.face.confidence = std::min(scores.total, 100);
  face.positiveCount = scores.count;
  return true;
}

// At the effective sensitivity s of the window.
bool NeedsVerification(int32_t s, const FaceRecord& face) {
  if (face.internalView != 0) return face.workingBox.width > 1000 || s < 0;
  return s < 0 || !IsRightAngle(face.detectionAngle);
}

}  // namespace

Status CreateFaceFromHit(FaceDetectorObject& detector, Rect& box, int32_t score,
                         int32_t searchValue, int32_t quickSearch, int32_t positiveCount) {
  const WorkingImage& image = *detector.frame.scan.working;
  if (box.y < 0 || int64_t{box.y} + box.height > image.height || box.x < 0 || box.width == 0 ||
      box.height == 0 || int64_t{box.x} + box.width > image.width) {
    return Status::kBadArgument;
  }
  FaceRecord* face = AllocateFace(*detector.heap);
  if (face == nullptr) return Status::kOutOfMemory;
  face->track.outputBox = face->workingBox = face->track.previousWorkingBox = face->initialBox =
      box;
  face->referenceArea = box.width * box.height;
  face->detectionAngle = face->face.angle = detector.window.angle;
  face->internalView = face->face.view = detector.window.view;
  face->confirmations = OptionsOf(detector).confirmed ? 2 : 1;
  face->searchValue = searchValue;
  face->quickSearch = quickSearch;
  face->positiveCount = positiveCount;
  face->score = score;
  face->face.confidence = int32_t(std::min<uint32_t>(uint32_t(score), 100));
  LinkAtTail(detector.faces, *face);
  MeasureFace(*detector.heap, detector.frame, OptionsOf(detector).colour, *face);

  if ((IsVideo(detector) && quickSearch != 0) ||
      !NeedsVerification(detector.window.sensitivity, *face) || Verify(detector, *face)) {
    detector.video.acceptedThisFrame = 1;
    box = face->workingBox;
    return Status::kOk;
  }
  RemoveFace(*detector.heap, face);
  return Status::kNoFace;
}

}  // namespace mirel::detector
