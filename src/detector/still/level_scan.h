// The scan of one level: its grid, the skin-colour mask over the grid, and what each position
// tries. Shared by the grid's set-up and the scan of its positions.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/fixed_point.h"
#include "base/heap.h"
#include "base/status.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {

// One window scale and everything derived from it.
struct ScaleState {
  uint32_t scale;
  uint32_t normaliser;
  NormaliserShifts shifts;

  void Apply(WindowState& window) const {
    window.scale = scale;
    window.scaleNormaliser = normaliser;
    window.firstShift = shifts.first;
    window.secondShift = shifts.second;
  }
};

class LevelScan {
 public:
  LevelScan(FaceDetectorObject& detector, uint32_t scanScale, uint32_t secondScale);

  Status Run(const Rect& rect, int32_t count, uint32_t start);

  // What a window meets in the scan, for following a face through it: the pre-test and scan
  // cascade, the refine cascade and the confirmation total.
  struct Trial {
    bool scanned = false;  // The entry is scanned at this window size.
    int32_t scan = kWindowRejected;
    int32_t refine = kWindowRejected;
    int32_t total = 0;  // When both cascades passed.
    int32_t counter = 0;
    Rect box{};  // Of the best confirmation window.
  };
  // The window at (x, y) for the scan list's entry `index`, measured afresh; the window keeps the
  // angle and view that the pre-tests chose.
  Trial TryWindow(uint32_t index, int32_t x, int32_t y);

  // How the colour gate sees the window at (x, y): enough skin-coloured cells, or, for the 22-pixel
  // windows, so nearly grey that its colour cannot tell. Neither outside the colour maps.
  struct ColourVerdict {
    bool skin = false;
    bool grey = false;
  };
  ColourVerdict JudgeColour(int32_t x, int32_t y) const;

 private:
  enum class Entry { kNext, kLeave, kHit, kBelow };
  enum class Position { kDone, kLeft, kRefined, kStop };

  // Smaller windows need less: 283 at 14 pixels in still images, 181 in video.
  static int32_t Threshold(int32_t size, bool video) {
    if (size >= 22) return kAcceptanceThreshold;
    const int32_t q = ((66 - std::max(size, 12)) << 10) / 54;
    const int32_t d = video ? (q + 1) >> 1 : RoundShiftUp<10>(q * 205);
    return RoundShiftUp<10>(kAcceptanceThreshold * (1024 - d));
  }

  void SetSteps();
  bool SetUpGrid(const Rect& rect, int32_t count, uint32_t start);
  Status BuildMask();
  // How the mask takes the grid point of (x, y). A point that greyness alone admits is tried for
  // the first entry of the scan list only, the upright frontal face: a grey backdrop admitted for
  // every turn and view would cost the gate most of the time that it saves.
  enum class Admission { kRefused, kColour, kGrey };
  Admission MaskAdmits(int32_t x, int32_t y) const;
  void MarkNearFaces(int32_t y);
  bool SkipOverlap(int32_t& x, int32_t y) const;
  bool SetEntry(uint32_t index);
  Entry TryEntry(int32_t x, int32_t y, int32_t& counter, int32_t& total, Rect& box);
  int32_t Confirm(int32_t x, int32_t y, int32_t s1, int32_t& counter, Rect& box);
  Status Hit(Rect& box, int32_t total, int32_t counter, int32_t& x, bool& stop);
  Status ScanPosition(int32_t& x, int32_t y, bool firstEntryOnly, Position& position);
  Status RefinePass(int32_t triggerX, int32_t y, int32_t& x, bool& stop);

  void Finish() {
    window_.corners = nullptr;
    window_.angle = callerAngle_;
    window_.view = callerView_;
    mask_ = {};
    greyOnly_ = {};
  }

  FaceDetectorObject& d_;
  WindowState& window_;
  bool video_;
  uint32_t confirmFlags_;
  int32_t callerAngle_;
  int32_t callerView_;
  int32_t size_;
  int32_t size2_;
  int32_t step_;
  int32_t fineStep_;
  ScaleState first_;
  ScaleState second_;
  int32_t minStep_ = 0;
  int32_t colourMinStep_ = 0;
  int32_t g_ = 0;
  int32_t xStep_ = 0;
  int32_t yStep_ = 0;
  int32_t xEnd_ = 0;
  int32_t yEnd_ = 0;
  int32_t firstX_ = 0;
  int32_t firstY_ = 0;
  int64_t lastX_ = 0;
  int64_t lastY_ = 0;
  bool budgetInGrid_ = false;
  HeapArray<uint8_t> mask_;
  HeapArray<uint8_t> greyOnly_;
  int32_t maskColumns_ = 0;
  int32_t maskRowBytes_ = 0;
  int32_t maskQ_ = 0;
  int32_t triggerAngle_ = 0;
  int32_t triggerView_ = 0;
  bool refining_ = false;
  bool measured_ = false;  // Whether positionNormaliser_ holds the current position's.
  int32_t positionNormaliser_ = 0;
  // The cascades' corners at this level's scales: the scan lives on its caller's stack.
  LevelCorners corners_;
};

}  // namespace mirel::detector
