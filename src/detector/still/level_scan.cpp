// The level scan: a window moved over a coarse grid (level_grid.cpp), each position tried for every
// ScanList entry with a pre-test, the refine cascade and a short confirmation at two scales; near
// misses are scanned again finely.
#include <algorithm>

#include "base/fixed_point.h"
#include "detector/still/level_scan.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kPretestFlags = kMeasureContrast | 0x8;
constexpr uint32_t kStillConfirmFlags = kUseRefineCascade | 0x8;
// Video measures every confirmation window.
constexpr uint32_t kVideoConfirmFlags = kUseRefineCascade | kMeasureContrast | 0x8;
constexpr uint32_t kSecondScaleFlags = kUseRefineCascade | kMeasureContrast | 0x8;
constexpr uint32_t kAxisNeighbours = 0x2;  // Of the mode word.
constexpr int32_t kSmallFrameSide = 120;

// Angles are compared as they are stored: -90 counts as a quarter turn but 270 does not, so a list
// that held 270 would have that entry treated as a slanted one.
constexpr bool IsRightAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == 180 || angle == -90;
}

// The length shared by two spans, 0 when they are apart: 10 to 30 and 25 to 50 share 5. The result
// is 64 bits wide so that SkipOverlap can multiply two of them into an area.
int64_t Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  return std::max<int64_t>(0, int64_t{std::min(a1, b1)} - std::max(a0, b0));
}

}  // namespace

LevelScan::LevelScan(FaceDetectorObject& detector, uint32_t scanScale, uint32_t secondScale)
    : d_(detector), window_(detector.window) {
  // SetEntry overwrites the angle and view of the window, so the caller's are kept here; video
  // scans with them, and ScanPosition starts each position from them.
  callerAngle_ = window_.angle;
  callerView_ = window_.view;
  const auto base = static_cast<uint32_t>(window_.baseWindow);
  size_ = int32_t((scanScale * base) >> 10);
  size2_ = int32_t((base * secondScale) >> 10);
  // The scales are Q10, so a base window of 22 at scale 2048 is 44 pixels wide. The step is about
  // 4.8 % of the size, but at least 2: a window of 100 gives 4900 / 1024, thus 5.
  step_ = std::max(RoundShiftUp<10>(size_ * 49), 2);
  first_ = {scanScale, ScaleNormaliser(scanScale),
            WindowNormaliserShifts(uint32_t(size_), detector.frame.squaredSumShift)};
  second_ = {secondScale, ScaleNormaliser(secondScale),
             WindowNormaliserShifts(uint32_t(size2_), detector.frame.squaredSumShift)};
  first_.Apply(window_);
  video_ = IsVideo(detector);
  confirmFlags_ = video_ ? kVideoConfirmFlags : kStillConfirmFlags;
  // Cleared only for video whose frame has a non-zero tone curve.
  window_.pretest = !video_ || detector.frame.statistics->toneCurve == 0 ? 1 : 0;
  fineStep_ = int32_t(RoundShiftUp<10>(scanScale));
  d_.acceptanceThreshold = Threshold(size_, video_);
}

// Run marks the faces once per coarse row, so that SkipOverlap measures areas only against those
// the row can touch.
void LevelScan::MarkNearFaces(int32_t y) {
  ForEachFace(d_.faces, [&](FaceRecord& face) {
    const Rect& box = face.workingBox;
    const bool rows = std::max(y, box.y) < std::min(y + size_, box.y + box.height - 1);
    // For a face whose view is not 0, only windows up to about 60 % of its width are marked for
    // skipping: over a box 100 wide, a window of 61 is still scanned.
    const bool sized = face.face.view == 0 || size_ <= RoundShiftUp<10>(614 * box.width);
    face.nearMark = face.trackingState <= kSeenLastFrame && rows && sized ? 1 : 0;
  });
}

// Whether the window at x covers a fifth of a face already found; x then moves past the face.
bool LevelScan::SkipOverlap(int32_t& x, int32_t y) const {
  // 205 / 1024 is a fifth: a window of 100 has a limit of 2002 pixels, and an overlap of exactly
  // that much is not skipped.
  const int64_t limit = RoundShiftUp<10>(205 * int64_t{size_} * size_);
  bool skipped = false;
  ForEachFace(d_.faces, [&](FaceRecord& face) {
    if (skipped || face.nearMark == 0) return;
    const Rect& box = face.workingBox;
    const int64_t area = Overlap(x, x + size_, box.x, box.x + box.width) *
                         Overlap(y, y + size_, box.y, box.y + box.height);
    if (area <= limit) return;
    while (x < box.x + box.width - 1 - xStep_) x += xStep_;
    // x stops one step short of the face's last column because Run adds xStep_ after a skip. With
    // a box from 100 to 150 and a step of 4, x = 98 moves to 146, and the scan goes on at 150.
    x = std::min(x, xEnd_ - 1);
    skipped = true;
  });
  return skipped;
}

// Sets the angle and view of an entry; false when the entry is not scanned at this window size.
bool LevelScan::SetEntry(uint32_t index) {
  if (video_) {
    // Video scans the angle and view that its caller set, once.
    window_.angle = callerAngle_;
    window_.view = callerView_;
    return index == 0;
  }
  const ScanList& list = d_.scanList;
  const int32_t angle = list.frameAngles[index];
  window_.angle = angle;
  window_.view = list.views[index];
  // The 14-pixel base window is tried only for frontal faces at right angles; the other entries of
  // the list are passed over at that size.
  return window_.baseWindow != 14 || (IsRightAngle(angle) && window_.view == kFrontalView);
}

// The confirmation total of a window that passed: its diagonal neighbours at the scan scale,
// then the best window and its axis neighbours at the second scale.
int32_t LevelScan::Confirm(int32_t x, int32_t y, int32_t s1, int32_t& counter, Rect& box) {
  // Only positive scores add to the total and the counter, and the box follows the highest score,
  // a tie keeping the earlier window. With s1 = 30 and diagonals of 20, -5, 0 and 35, the total is
  // 85, the counter rises by 3 and the box is the last diagonal's.
  int32_t total = s1;
  int32_t best = s1;
  box = {x, y, size_, size_};
  const bool axis = (d_.modeWord & kAxisNeighbours) != 0;
  const auto accumulate = [&](int32_t wx, int32_t wy, int32_t side, uint32_t flags) {
    const int32_t score = ClassifyWindow(window_, wx, wy, flags);
    if (score > 0) {
      ++counter;
      total += score;
    }
    if (score > best) {
      best = score;
      box = {wx, wy, side, side};
    }
    return score;
  };
  const int32_t d = std::max(step_ >> 1, 1);
  ++counter;  // For s1.
  accumulate(x - d, y - d, size_, confirmFlags_);
  accumulate(x + d, y - d, size_, confirmFlags_);
  accumulate(x - d, y + d, size_, confirmFlags_);
  accumulate(x + d, y + d, size_, confirmFlags_);
  if (axis) {
    accumulate(x, y - d, size_, confirmFlags_);
    accumulate(x - d, y, size_, confirmFlags_);
    accumulate(x, y + d, size_, confirmFlags_);
    accumulate(x + d, y, size_, confirmFlags_);
  }

  second_.Apply(window_);
  // Copied because accumulate may replace the box: the neighbours must stay around the window that
  // was best at the scan scale, even when a second-scale window beats it.
  const int32_t bx = box.x;
  const int32_t by = box.y;
  // This window measures its own contrast even in stills, so it has to come before its neighbours,
  // which in stills are classified without a new measure.
  accumulate(bx, by, size2_, kSecondScaleFlags);
  const int32_t d2 = std::max((size2_ * 49 + 512) >> 11, 1);
  accumulate(bx, by - d2, size2_, confirmFlags_);
  accumulate(bx - d2, by, size2_, confirmFlags_);
  accumulate(bx + d2, by, size2_, confirmFlags_);
  accumulate(bx, by + d2, size2_, confirmFlags_);
  if (axis) {
    accumulate(bx - d2, by - d2, size2_, confirmFlags_);
    accumulate(bx - d2, by + d2, size2_, confirmFlags_);
    accumulate(bx + d2, by - d2, size2_, confirmFlags_);
    accumulate(bx + d2, by + d2, size2_, confirmFlags_);
  }
  // The scan scale must be back before returning, since the next ClassifyWindow call of the scan
  // expects it.
  first_.Apply(window_);

  const int32_t longer = std::max(d_.frameWidth, d_.frameHeight);
  if (longer < kSmallFrameSide) {
    // The factor is 1 + longer / 120 in Q10: a frame whose longer side is 60 gets 1536, which
    // turns a total of 100 into 150 before it meets the acceptance threshold.
    total = int32_t(RoundShiftUp<10>(int64_t{total} * (1024 + 1024 * longer / kSmallFrameSide)));
  }
  return total;
}

LevelScan::Entry LevelScan::TryEntry(int32_t x, int32_t y, int32_t& counter, int32_t& total,
                                     Rect& box) {
  // Every entry measures the same window: the first one's measure serves the others.
  uint32_t flags = kPretestFlags;
  if (measured_) {
    // Confirm may have left the normaliser of another window behind, so the one measured at this
    // position is put back.
    window_.varianceNormaliser = positionNormaliser_;
    flags &= ~kMeasureContrast;
  }
  const int32_t s0 = ClassifyWindow(window_, x, y, flags);
  // A window that fell outside yielded no measure, so the next entry must take its own.
  if (!measured_ && s0 != kWindowOutside) {
    positionNormaliser_ = window_.varianceNormaliser;
    measured_ = true;
  }
  // Too little contrast is a property of the window and not of the entry, so it ends the position
  // for all entries; other refusals only pass on to the next one.
  if (s0 <= 0) return s0 == kWindowContrast ? Entry::kLeave : Entry::kNext;
  // RefinePass compares the entries with these. A near miss returns at once from the same call, so
  // they are still its own angle and view.
  if (!refining_) {
    triggerAngle_ = window_.angle;
    triggerView_ = window_.view;
  }
  const int32_t s1 = ClassifyWindow(window_, x, y, confirmFlags_);
  if (s1 <= 0) return Entry::kNext;
  total = Confirm(x, y, s1, counter, box);
  return total >= d_.acceptanceThreshold ? Entry::kHit : Entry::kBelow;
}

// Tries one entry without creating a face or comparing the total with the threshold. The fields
// beyond the stage that failed keep their initial values, which tells how far the window got.
LevelScan::Trial LevelScan::TryWindow(uint32_t index, int32_t x, int32_t y) {
  Trial trial;
  if (!SetEntry(index)) return trial;
  trial.scanned = true;
  trial.scan = ClassifyWindow(window_, x, y, kPretestFlags);
  if (trial.scan <= 0) return trial;
  trial.refine = ClassifyWindow(window_, x, y, confirmFlags_);
  if (trial.refine <= 0) return trial;
  trial.total = Confirm(x, y, trial.refine, trial.counter, trial.box);
  return trial;
}

// Creates the candidate and moves x past it. `stop` when the face limit is reached.
Status LevelScan::Hit(Rect& box, int32_t total, int32_t counter, int32_t& x, bool& stop) {
  const Status status = CreateFaceFromHit(d_, box, total, 0, 0, counter);
  if (status == Status::kOk) {
    // Only a face really created counts towards the limit. kNoFace is not an error, and x still
    // moves past the box.
    if (++d_.faceCount >= d_.requested.maxFaces) stop = true;
  } else if (status != Status::kNoFace) {
    return status;
  }
  while (x < box.x + box.width - 1 - g_) x += g_;
  x = std::min(x, xEnd_ - 1);
  return Status::kOk;
}

// The cell of a near miss, scanned with the fine step for the trigger's angle and view only. x
// ends where the coarse scan goes on.
Status LevelScan::RefinePass(int32_t triggerX, int32_t y, int32_t& x, bool& stop) {
  refining_ = true;
  int32_t resume = triggerX;
  bool ended = false;
  for (int32_t fy = y; fy < y + g_ && !ended; fy += fineStep_) {
    // The trigger itself has been tried, so the first row starts one fine step after it. With g_ =
    // 6, a fine step of 2 and a trigger at (40, 80), the windows are 42 and 44 on row 80, then 40,
    // 42 and 44 on rows 82 and 84.
    for (int32_t fx = fy == y ? triggerX + fineStep_ : triggerX; fx < triggerX + g_ && !ended;
         fx += fineStep_) {
      int32_t px = fx;
      // The marks are still those of the coarse row, although fy may lie below it.
      if (SkipOverlap(px, fy)) {
        resume = px;
        ended = true;
        break;
      }
      int32_t counter = 0;
      measured_ = false;
      for (uint32_t e = 0; e < d_.scanList.count && !ended; ++e) {
        if (!SetEntry(e) || window_.angle != triggerAngle_ || window_.view != triggerView_) {
          continue;
        }
        int32_t total = 0;
        Rect box{};
        const Entry entry = TryEntry(px, fy, counter, total, box);
        // A refusal by either cascade ends the whole pass; only a window that is again a near miss
        // lets it go on to the next fine position.
        if (entry == Entry::kNext || entry == Entry::kLeave) {
          ended = true;
        } else if (entry == Entry::kHit) {
          if (const Status status = Hit(box, total, counter, px, stop); status != Status::kOk) {
            refining_ = false;
            return status;
          }
          resume = px;
          ended = true;
        }
      }
    }
  }
  refining_ = false;
  // Whatever ended the pass, x leaves the trigger's cell, so the same near miss is not met again
  // on this row. From a resume of 40 with g_ = 10 and xStep_ = 4, x ends at 52.
  x = resume;
  while (x < triggerX + g_) x += xStep_;
  return Status::kOk;
}

Status LevelScan::ScanPosition(int32_t& x, int32_t y, bool firstEntryOnly, Position& position) {
  window_.angle = callerAngle_;
  window_.view = callerView_;
  int32_t counter = 0;
  measured_ = false;
  position = Position::kDone;
  const uint32_t entries = firstEntryOnly ? std::min(d_.scanList.count, 1u) : d_.scanList.count;
  for (uint32_t e = 0; e < entries; ++e) {
    if (!SetEntry(e)) continue;
    int32_t total = 0;
    Rect box{};
    const Entry entry = TryEntry(x, y, counter, total, box);
    if (entry == Entry::kLeave) return Status::kOk;
    if (entry == Entry::kNext) continue;
    bool stop = false;
    if (entry == Entry::kHit) {
      MIREL_TRY(Hit(box, total, counter, x, stop));
      measured_ = false;  // The remaining entries look at the window where x now is.
    } else {
      // The trigger's x is passed by value, so the pass can write its result to the same variable.
      MIREL_TRY(RefinePass(x, y, x, stop));
      position = Position::kRefined;
    }
    // Tested after kRefined is set, because the face limit must win over going on with the scan.
    if (stop) {
      position = Position::kStop;
      return Status::kOk;
    }
    if (position == Position::kRefined) return Status::kOk;
  }
  return Status::kOk;
}

Status LevelScan::Run(const Rect& rect, int32_t count, uint32_t start) {
  if (rect.width == 0 || rect.height == 0) return Status::kOk;
  // A rectangle too small for the grid is not an error: nothing is scanned.
  if (!SetUpGrid(rect, count, start)) return Status::kOk;
  window_.corners = &corners_;
  const FrameStatistics& stats = *d_.frame.statistics;
  if (stats.colourFlag != 0 && stats.gateLevel != kGateOff) {
    if (const Status status = BuildMask(); status != Status::kOk) {
      Finish();
      return status;
    }
  }

  const int64_t maxRestarts = std::max<int64_t>(int64_t{xEnd_ - firstX_} * (yEnd_ - firstY_), 1);
  int64_t restarts = 0;
  int32_t x = firstX_;
  for (int32_t y = firstY_; y < yEnd_ && ++restarts <= maxRestarts;) {
    MarkNearFaces(y);
    while (x < xEnd_) {
      // The budget ends at the first point beyond both limits. With g_ = 10, 20 columns, start 0
      // and a count of 45, these lie 50 to the right of and 20 below the first point, so rows down
      // to lastY_ are scanned in full.
      if (x > lastX_ && y > lastY_) {
        Finish();
        return Status::kOk;
      }
      const Admission admission = MaskAdmits(x, y);
      // The mask is asked first, so a refused point costs no overlap test. SkipOverlap may itself
      // have moved x, and the step is added on top.
      if (admission == Admission::kRefused || SkipOverlap(x, y)) {
        x += xStep_;
        continue;
      }
      Position position = Position::kDone;
      const bool greyOnly = admission == Admission::kGrey;
      if (const Status status = ScanPosition(x, y, greyOnly, position); status != Status::kOk) {
        Finish();
        return status;
      }
      if (position == Position::kStop) {
        Finish();
        return Status::kOk;
      }
      // After a refine pass the coarse scan goes on at the x that it left.
      if (position != Position::kRefined) x += xStep_;
    }
    x = firstX_;
    y += yStep_;
  }
  Finish();
  return Status::kOk;
}

Status ScanLevel(FaceDetectorObject& detector, uint32_t scanScale, uint32_t secondScale,
                 const Rect& rect, int32_t count, uint32_t start) {
  // Checked before the LevelScan is made, since its constructor already changes the acceptance
  // threshold of the detector.
  if (rect.width == 0 || rect.height == 0) return Status::kOk;
  LevelScan scan(detector, scanScale, secondScale);
  return scan.Run(rect, count, start);
}

}  // namespace mirel::detector
