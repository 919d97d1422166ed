// Re-detection around tracked faces: each known face is looked for in a small square about its
// last box, with the cascade of its own angle and view first, then with the neighbouring ones.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_point.h"
#include "detector/colour_map.h"
#include "detector/frame.h"
#include "detector/still/pipeline.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kCoarseFlags = kMeasureContrast | kSkipPretests;                    // 18
constexpr uint32_t kFineFlags = kUseRefineCascade | kMeasureContrast | kSkipPretests;  // 19
// Unlike the other two sets, this one leaves out kSkipPretests; only the first window of the
// confirmation is read with it.
constexpr uint32_t kConfirmFlags = kUseRefineCascade | kMeasureContrast | 0x4;         // 7
// About two thirds of the acceptance threshold, since 683 / 1024 is 0.667; the bar that a quick
// search has to reach with its total.
constexpr int32_t kQuickTotal = RoundShiftUp<10>(683 * kAcceptanceThreshold);          // 233
// Limit for one size, spent both by the rings themselves and by every coarse hit, so that a square
// full of hits cannot make the search run on.
constexpr int32_t kMaxRings = 99;
constexpr int32_t kSettledAge =
    6;  // Frames after which an upright face is searched at its own angle.
constexpr uint32_t kThorough = 0x2;  // Of the mode word: no early accept.

constexpr bool IsRightAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == 180 || angle == -90;
}

// The window state of a side of z pixels at the angle and view; false when z is below 14.
bool SetWindowSize(FaceDetectorObject& detector, int32_t z, int32_t angle, int32_t view) {
  WindowState& window = detector.window;
  const int32_t base = z < 22 ? 14 : 22;
  if (z < 14) return false;
  window.baseWindow = base;
  window.angle = base == 14 && !IsRightAngle(angle) ? 0 : angle;
  window.view = view;
  // The 1 makes up for the truncated division, so that base * scale >> 10 gives z again: z = 30
  // has 30720 / 22 = 1396, scale 1397, and 22 * 1397 >> 10 is 30.
  window.scale = uint32_t(z * 1024) / uint32_t(base) + 1;
  window.scaleNormaliser = ScaleNormaliser(window.scale);
  const NormaliserShifts shifts =
      WindowNormaliserShifts(uint32_t(z), detector.frame.squaredSumShift);
  window.firstShift = shifts.first;
  window.secondShift = shifts.second;
  detector.acceptanceThreshold = kAcceptanceThreshold;
  return true;
}

// About one pixel of the unscaled window, measured in the image; at least 1, as a step of 0 would
// classify the coarse position again.
int32_t FineStep(const WindowState& window) {
  return std::max(int32_t(RoundShiftUp<10>(window.scale)), 1);
}

// The search of one square: hits of all sizes add up; a convincing burst accepts at once.
class RingSearch {
 public:
  RingSearch(FaceDetectorObject& detector, const Rect& square, int32_t angle, int32_t view,
             uint32_t minStep, uint32_t quick)
      : d_(detector),
        square_(square),
        angle_(angle),
        view_(view),
        minStep_(int32_t(minStep)),
        quick_(quick != 0) {}

  uint32_t Run();

 private:
  struct Bounds {
    int32_t xLo, xHi, yLo, yHi;
    bool Inside(int32_t x, int32_t y) const { return x >= xLo && x <= xHi && y >= yLo && y <= yHi; }
  };

  // A positive score counts and may become the best; false unless it was positive.
  bool Take(int32_t score, int32_t x, int32_t y, int32_t z) {
    if (score <= 0) return false;
    ++count_;
    burst_ += score;
    total_ += score;
    if (score > best_) {
      best_ = score;
      bestBox_ = {x, y, z, z};
    }
    return true;
  }

  bool SearchSize(int32_t z, bool& accepted);
  // Any status other than kOk is reported as 0, which the caller takes for a face not found and
  // goes on to its next search.
  uint32_t Create(Rect box, int32_t total, int32_t count) {
    return CreateFaceFromHit(d_, box, total, total / 4, 1, count) == Status::kOk ? 1 : 0;
  }
  uint32_t Confirm();

  FaceDetectorObject& d_;
  Rect square_;
  int32_t angle_;
  int32_t view_;
  int32_t minStep_;
  bool quick_;
  int32_t best_ = -1;
  Rect bestBox_{};
  int32_t total_ = 0;
  int32_t burst_ = 0;
  int32_t count_ = 0;
};

// Rings of step g about the middle of the bounds, each coarse hit followed by a ring of its eight
// fine neighbours. `accepted` when a burst reached the acceptance threshold.
bool RingSearch::SearchSize(int32_t z, bool& accepted) {
  if (!SetWindowSize(d_, z, angle_, view_)) return false;
  WindowState& window = d_.window;
  const int32_t w = square_.width;
  const int32_t cx = square_.x + (w >> 1);
  const int32_t cy = square_.y + (w >> 1);
  const Rect& region = d_.frame.scan.scanRegion;
  Bounds b;
  // Top left corners that put the window's middle within a quarter of z of the square's middle. A
  // square at 100 with side 40 and z = 40 gives cx = 120 and corners 90 to 110. The upper bound
  // follows a lower one moved by the region's edge, and the bounds may end up empty, in which case
  // Inside refuses every position.
  b.xLo = std::max(cx - z / 2 - z / 4, region.x + 1);
  b.xHi = std::min(b.xLo + 2 * (z >> 2), region.x + region.width - 1 - z);
  b.yLo = std::max(cy - z / 2 - z / 4, region.y + 1);
  b.yHi = std::min(b.yLo + 2 * (z >> 2), region.y + region.height - 1 - z);
  const int32_t mx = (b.xLo + b.xHi) / 2;
  const int32_t my = (b.yLo + b.yHi) / 2;
  // Steps of about a twentieth of the size, but no finer than the caller asks: z = 40 gives 2 if
  // minStep_ is at most 2. Corners 90 to 110 are then covered by the rings k = 0 to 5, a grid of
  // 11 by 11.
  const int32_t g = std::max(RoundShiftUp<10>(49 * z), minStep_);
  const int32_t q = FineStep(window);
  const bool thorough = (d_.modeWord & kThorough) != 0;

  int32_t rings = 0;
  for (int32_t k = 0; rings < kMaxRings; ++k, ++rings) {
    // The rings end only when all four sides have left the bounds, because clamping can make the
    // bounds longer in one direction than in the other.
    if (mx - k * g < b.xLo && my - k * g < b.yLo && mx + k * g > b.xHi && my + k * g > b.yHi) {
      break;
    }
    for (int32_t j = -k; j <= k && rings < kMaxRings; ++j) {
      for (int32_t i = -k; i <= k && rings < kMaxRings; ++i) {
        // Only the rim of the square is visited; its inside belongs to the earlier rings.
        if (std::max(std::abs(i), std::abs(j)) != k) continue;
        const int32_t x = mx + i * g;
        const int32_t y = my + j * g;
        if (!b.Inside(x, y)) continue;
        const int32_t score = ClassifyWindow(window, x, y, kCoarseFlags);
        if (!Take(score, x, y, z)) continue;
        ++rings;
        // The coarse hit keeps its score in the burst but is not counted, so the count holds the
        // positive fine neighbours alone.
        count_ = 0;
        for (int32_t fy = -1; fy <= 1; ++fy) {
          for (int32_t fx = -1; fx <= 1; ++fx) {
            if (fx == 0 && fy == 0) continue;
            const int32_t nx = x + fx * q;
            const int32_t ny = y + fy * q;
            if (!b.Inside(nx, ny)) continue;
            Take(ClassifyWindow(window, nx, ny, kFineFlags), nx, ny, z);
            // Tested after each fine neighbour, so a coarse hit is never accepted on its own score
            // before one has been tried.
            if (!thorough && burst_ >= kAcceptanceThreshold) {
              accepted = true;
              return true;
            }
          }
        }
        burst_ = 0;
      }
    }
  }
  return true;
}

// The early accept at the first size, confirmed at 1.2 times the size.
uint32_t RingSearch::Confirm() {
  const int32_t w = square_.width;
  const int32_t z = RoundShiftUp<10>(1229 * w);
  if (!SetWindowSize(d_, z, angle_, view_)) return Create(bestBox_, burst_, count_);
  WindowState& window = d_.window;
  // Half of the growth is taken off each corner coordinate, so that the larger box keeps the
  // middle of the best one.
  const int32_t d = (z - w) / 2;
  Rect box = {bestBox_.x - d, bestBox_.y - d, z, z};
  const int32_t p0 = ClassifyWindow(window, box.x, box.y, kConfirmFlags);
  if (p0 <= 0) return Create(bestBox_, burst_, count_);
  int32_t total = p0;
  int32_t count = 1;
  int32_t best = p0;
  const int32_t q = FineStep(window);
  // The centre is copied because box moves to a better neighbour inside the loop, while all four
  // neighbours have to lie around the first window.
  const int32_t x = box.x;
  const int32_t y = box.y;
  const int32_t around[4][2] = {{x, y - q}, {x - q, y}, {x + q, y}, {x, y + q}};
  for (const auto& [nx, ny] : around) {
    const int32_t score = ClassifyWindow(window, nx, ny, kFineFlags);
    if (score <= 0) continue;
    total += score;
    ++count;
    if (score > best) {
      best = score;
      box = {nx, ny, z, z};
    }
  }
  // On equal scores the larger box wins, with the total and count of its own windows only.
  if (best >= best_) return Create(box, total, count);
  return Create(bestBox_, burst_, count_);
}

uint32_t RingSearch::Run() {
  if (square_.width != square_.height) return 0;
  d_.window.pretest = d_.frame.statistics->toneCurve == 0 ? 1 : 0;
  const int32_t w = square_.width;
  // The size itself, 1.2 times it and 1 / 1.2 of it. Those below 14 are passed over, so w = 12
  // tries the enlarged size alone.
  const int32_t sizes[3] = {w, RoundShiftUp<10>(1229 * w), RoundShiftUp<10>(853 * w)};
  for (int i = 0; i < 3; ++i) {
    bool accepted = false;
    SearchSize(sizes[i], accepted);
    if (accepted) return i == 0 ? Confirm() : Create(bestBox_, burst_, count_);
  }
  // Without an early accept the sum over all sizes decides, and at least one window must have
  // scored 2 or more.
  if (best_ < 2) return 0;
  const int32_t t = std::max(total_, burst_);
  if (t < (quick_ ? kQuickTotal : kAcceptanceThreshold)) return 0;
  return Create(bestBox_, t, count_);
}

// The flatness shift that the frame rule gives for the face's bright end.
uint32_t FaceFlatnessShift(int32_t high) {
  if (high < 31) return 19;
  if (high < 41) return 18;
  if (high < 51) return 17;
  if (high < 61) return 16;
  if (high < 71) return 15;
  return 14;
}

// Swaps 45 and 90 and keeps the sign; 0 tells the caller that there is no other view to try.
int32_t OtherProfileView(int32_t view) {
  switch (view) {
    case 45: return 90;
    case 90: return 45;
    case -45: return -90;
    case -90: return -45;
    default: return 0;
  }
}

bool IsAxisView(int32_t angle) { return angle == 0 || angle == 90 || angle == -90 || angle == 180; }

// The angles before and after `angle` on the ring; those of its last angle when it is not there.
void RingNeighbours(int32_t angle, int32_t& before, int32_t& after) {
  const int found = RingIndex(angle);
  const int index = found >= 0 ? found : kAngleRingSize - 1;
  before = RingAngle(index - 1);
  after = RingAngle(index + 1);
}

// The searches of one tracked face, in order, until one finds it.
bool SearchFace(FaceDetectorObject& detector, const FaceRecord& face, const Rect& square) {
  const uint32_t s = detector.steps.redetect;
  // The neighbouring angles are searched with a wider step: s = 1 stays 1, s = 2 gives 5 and s = 3
  // gives 6.
  const uint32_t coarse = s == 1 ? 1 : std::max(2 * s, 5u);
  uint32_t quick = face.trackingState < kSteadyMisses && uint32_t(face.confirmations) >= 5 ? 1 : 0;
  const int32_t alpha = face.detectionAngle;
  const int32_t v = face.internalView;
  int32_t first = alpha;
  // A frontal face that is settled and was just seen is tried first at the allowed angle nearest
  // its measured one, unless that lies more than 20 degrees from the detection angle. If this
  // changes the angle, the lower bar for quick searches is given up for all searches of this face.
  if (v == 0 && face.trackingState <= kSeenLastFrame && face.track.age >= kSettledAge) {
    const int32_t a = std::abs(face.face.angle - alpha) > 20 ? alpha : face.face.angle;
    const int32_t nearest = NearestAllowedAngle(a);
    if (nearest != alpha) {
      first = nearest;
      quick = 0;
    }
  }
  const bool halfProfiles = OptionsOf(detector).halfProfiles;
  const bool profiles = OptionsOf(detector).profiles;
  const int32_t otherView = v != 0 && halfProfiles && profiles ? OtherProfileView(v) : 0;
  const auto search = [&](int32_t angle, int32_t view, uint32_t step) {
    return RedetectAroundFace(detector, square, angle, view, step, quick) != 0;
  };
  // The order matters, as the first success ends the chain: the frontal view comes first even for
  // a face last seen in profile, then its own view, the related one, the neighbouring angles, and
  // last the profiles on both sides.
  if (search(first, 0, s)) return true;
  if (alpha != first && search(alpha, 0, s)) return true;
  if (halfProfiles && (v == 45 || v == -45) && search(alpha, v, s)) return true;
  if (profiles && (v == 90 || v == -90) && search(alpha, v, s)) return true;
  if (otherView != 0 && search(alpha, otherView, s)) return true;
  int32_t before = 0;
  int32_t after = 0;
  RingNeighbours(alpha, before, after);
  // A profile view is carried over to a neighbouring angle only if that is a right angle;
  // otherwise the frontal view is searched there.
  if (search(before, v != 0 && !IsAxisView(before) ? 0 : v, coarse)) return true;
  if (search(after, v != 0 && !IsAxisView(after) ? 0 : v, coarse)) return true;
  if (halfProfiles && (search(alpha, 45, s) || search(alpha, -45, s))) return true;
  return profiles && (search(alpha, 90, s) || search(alpha, -90, s));
}

}  // namespace

int RingIndex(int32_t angle) {
  const auto* found = std::find(std::begin(kAngleRing), std::end(kAngleRing), angle);
  return found != std::end(kAngleRing) ? int(found - std::begin(kAngleRing)) : -1;
}

// A square with the mean side of the box, shrunk about its middle at the edges instead of being
// moved. In an image of 100 by 100 the box {85, 40, 20, 20} has its middle at 95, 50, so r falls
// from 10 to 4 and the result is {91, 46, 8, 8}.
Rect FaceSquare(const Rect& box, int32_t width, int32_t height) {
  // A working image of one pixel's width or height leaves a square of one pixel.
  const int32_t cx = std::clamp(box.x + (box.width >> 1), 0, std::max(width - 2, 0));
  const int32_t cy = std::clamp(box.y + (box.height >> 1), 0, std::max(height - 2, 0));
  const int32_t m = (box.width + box.height) >> 1;
  const bool even = (m & 1) == 0;
  int32_t r = std::min({m >> 1, cx, cy});
  // An odd side reaches one pixel further right than an even one, hence the limit lower by one;
  // either way the square ends before the last column.
  if (even ? cx + r >= width : cx + r >= width - 1) r = (even ? width - 1 : width - 2) - cx;
  if (even ? cy + r >= height : cy + r >= height - 1) r = (even ? height - 1 : height - 2) - cy;
  r = std::max(r, 0);
  const int32_t d = even ? 2 * r : 2 * r + 1;
  return {cx - r, cy - r, d, d};
}

// Room for the windows of the largest size, 1.2 times the square, at every corner SearchSize
// allows, plus one pixel before them. With e = 120 the margin is 30 on each side and the side 181.
// RingSearch::SearchSize and this must change together, or windows would reach beyond the maps
// built here.
Rect EnlargedFaceSquare(const Rect& square, int32_t width, int32_t height) {
  const int32_t d = square.width;
  const int32_t e = RoundShiftUp<10>(1229 * d);
  const int32_t left = std::max(square.x + (d >> 1) - (e >> 1) - (e >> 2) - 1, 0);
  const int32_t top = std::max(square.y + (d >> 1) - (e >> 1) - (e >> 2) - 1, 0);
  const int32_t side = e + 2 * (e >> 2) + 1;
  return {left, top, std::min(side, width - 1 - left), std::min(side, height - 1 - top)};
}

uint32_t RedetectAroundFace(FaceDetectorObject& detector, const Rect& square, int32_t angle,
                            int32_t view, uint32_t minStep, uint32_t quick) {
  // A new search for every angle and view, so that scores of different cascades never add up.
  RingSearch search(detector, square, angle, view, minStep, quick);
  return search.Run();
}

namespace {

// One face aside, searched near its box in the maps of its square, or in the cycle's maps of the
// kept frame; its flatness shift stands for the frame's meanwhile.
void RedetectTrackedFace(FaceDetectorObject& detector, FaceRecord& face) {
  const WorkingImage& image = *detector.frame.scan.working;
  const auto width = int32_t(image.width);
  const auto height = int32_t(image.height);
  const Rect& box = face.track.predictedBox.width != 0 ? face.track.predictedBox : face.workingBox;
  const Rect square = FaceSquare(box, width, height);

  const bool mapsBuilt = detector.frame.scan.mapsBuilt != 0;
  const ExchangedSets sets(detector.frame, detector.window,
                           mapsBuilt && detector.requested.framesPerFullScan >= 2,
                           detector.framesSinceFullScan != 0);
  if (!mapsBuilt) {
    BuildFeatureMaps(detector.frame, detector.window, EnlargedFaceSquare(square, width, height),
                     false);
  }
  // Saved here and put back at the end; a return added in between would leave this face's values
  // to the next one.
  FrameStatistics& stats = *detector.frame.statistics;
  const uint32_t flatness = stats.flatnessShift;
  const uint32_t gate = stats.gateThreshold;
  stats.flatnessShift = FaceFlatnessShift(face.colour.lumaHigh);
  // The window holds its own copy of the shift, so both are set here and both restored below.
  detector.window.flatnessShift = stats.flatnessShift;

  if (SearchFace(detector, face, square)) {
    FaceRecord* kept = nullptr;
    FindBestOverlap(*detector.heap, detector.faces, face, &kept, false, false);
  }

  stats.flatnessShift = flatness;
  stats.gateThreshold = gate;
  detector.window.flatnessShift = flatness;
}

}  // namespace

Status RedetectTrackedFaces(FaceDetectorObject& detector, ListLink& aside) {
  for (ListLink* link = aside.next; link != &aside;) {
    // The successor is read first, so that the walk does not depend on the link of a face that has
    // just been handled.
    ListLink* next = link->next;
    RedetectTrackedFace(detector, *FaceOf(link));
    // A cancelled run leaves the remaining faces in the list unsearched.
    if (detector.progress.Report(PROGRESS_STEP, 1)) return Status::kDetectionCancelled;
    link = next;
  }
  return Status::kOk;
}

}  // namespace mirel::detector
