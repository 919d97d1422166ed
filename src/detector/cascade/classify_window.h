// Classification of one window of the current scale: place and contrast checks, the pre-tests
// that choose a tilt or a side, then the soft cascade of the angle, view and window size.
#pragma once

#include <array>
#include <cstdint>

#include "detector/cascade/cascade.h"
#include "detector/cascade/integral_image.h"
#include "mirel/types.h"

namespace mirel::detector {

// Results besides a score of 0 or more.
inline constexpr int32_t kWindowRejected = -1;
inline constexpr int32_t kWindowOutside = -101;   // Outside the scan region, or no cascade.
inline constexpr int32_t kWindowContrast = -103;  // Flat, or too much contrast.

// Call flags.
inline constexpr uint32_t kUseRefineCascade = 0x1;  // Also skips the pre-tests.
inline constexpr uint32_t kMeasureContrast = 0x2;   // Else the normaliser of an earlier call.
inline constexpr uint32_t kSkipPretests = 0x10;

// Views.
inline constexpr int32_t kFrontalView = 0;
inline constexpr int32_t kHalfProfileView = 45;
inline constexpr int32_t kProfileView = 90;

// The records' corners of the face cascades that one level scan runs, each set made the first time
// that a window of its cascade, row and scale is classified, then read by every later window of
// the same. The owner keeps it on its stack (about 47 KB): a level sees its two scales with up to
// about 30 cascades and rows, and a set beyond the slots is scaled window by window as without it.
class LevelCorners {
 public:
  // The corners of the cascade's records for the row and the context's scale, base window and
  // stride, made now when new; null when the slots are full or the cascade is larger than one.
  const StageCorners* Find(const CascadeStages& stages, int row, const WindowContext& context);

 private:
  static constexpr int kSlots = 32;
  static constexpr uint32_t kIndexBits = 6;  // Twice the slots: probes stay short.

  struct Key {
    const CascadeStages* stages;
    int32_t row;
    int32_t scale;
    int32_t baseWindow;
    int32_t stride;

    bool operator==(const Key&) const = default;
  };

  static uint32_t IndexOf(const Key& key);

  struct Slot {
    std::array<RectCorners, kFaceRectClassifiers> rects;
    std::array<int32_t, kFaceCensusClassifiers> census;
    StageCorners corners;
  };

  std::array<uint8_t, size_t{1} << kIndexBits> index_{};  // Slot + 1 by key hash; 0 is free.
  std::array<Key, kSlots> keys_;
  std::array<Slot, kSlots> slots_;
  int used_ = 0;
};

// The window state that classification reads and writes; the detector keeps one and points it
// at the maps it scans.
struct WindowState {
  const IntegralImage* sum = nullptr;
  const IntegralImage* squares = nullptr;  // Same stride as `sum`.
  Rect scanRegion{};                       // Where the maps are built.
  uint32_t firstShift = 0;                 // Normaliser shifts a and b: a + b + squared-sum
  uint32_t secondShift = 0;                //   shift = 18.
  uint32_t flatnessShift = 14;             // Of the frame statistics, 14..19.
  uint32_t scale = 1024;                   // Q10.
  int32_t baseWindow = 22;                 // 22 or 14.
  int32_t angle = 0;                       // Degrees; the frontal pre-test may change it.
  int32_t angleBin = 0;                    // Written.
  int32_t view = kFrontalView;             // 0, +-45, +-90; the side pre-tests may change it.
  uint32_t scaleNormaliser = 1024;         // 2^30 / scale^2, at least 1.
  int32_t pretest = 0;                     // Run the frontal pre-test on small windows too.
  int32_t sensitivity = 0;                 // Effective; above 0 some thresholds are forgiven.
  int32_t varianceNormaliser = -1;         // Cached by kMeasureContrast.
  LevelCorners* corners = nullptr;         // Of the level being scanned, if any.
  // The face cascades that windows are classified with: the built-in ones, which the cascades'
  // trainer replaces by the candidates that it weighs.
  const CascadePair* cascades = kFaceCascades;
};

// First and second normaliser shift for a window of `size` pixels: with B(v) =
// max(2 * (bit length of v - 9), 0), first = min(B(size^2), 18 - s), second = 18 - s - first.
struct NormaliserShifts {
  uint32_t first;
  uint32_t second;
};
NormaliserShifts WindowNormaliserShifts(uint32_t size, uint32_t squaredSumShift);

// ((a + 15) >> 4) + (a > 239), a the angle plus 360 when negative: a / 15 for the multiples of
// 15 in 0..345.
int32_t AngleBin(int32_t angle);

// The symmetry row (0..7) for an angle bin and view, or -1 where there is no cascade.
int SymmetryRowFor(int32_t bin, int32_t view);

// The evaluator row of the same, or null.
const FeatureEvaluator* EvaluatorRowFor(int32_t bin, int32_t view);

// The cascade of `cascades` for a bin, view, base window and call flags, or null.
const SoftCascade* CascadeFor(int32_t bin, int32_t view, int32_t baseWindow, uint32_t flags,
                              const CascadePair* cascades = kFaceCascades);

// The variance normaliser of the window of side `size` at (x, y): about 1024 / standard
// deviation, or -1 when flat (v <= area^2 >> flatness shift) or when it is below 14.
int32_t WindowVarianceNormaliser(const WindowState& state, int32_t x, int32_t y, uint32_t size);

// The running sum of the window through the cascade, or kWindowRejected. With a sensitivity
// E > 0 in the context, a budget of (E * N) >> 7 thresholds may be missed after the first
// N = (count + 4) >> 3 records, halved unless `fullBudget` (right angles on 22-pixel windows); a
// missed record counts as exactly meeting its threshold step.
// The records' corners are read from `corners` when given, made for the context's scale.
int32_t RunSoftCascade(const SoftCascade& cascade, const WindowContext& context, int row,
                       bool fullBudget, const StageCorners* corners = nullptr);

// The window of side (S * scale) >> 10 with top-left pixel (x, y): a score of 0 or more, or
// kWindowRejected, kWindowOutside, kWindowContrast.
int32_t ClassifyWindow(WindowState& state, int32_t x, int32_t y, uint32_t flags);

// The eye cascade on the window of side (S * scale) >> 10 at (x, y), with the state's angle and
// view (0 during the eye search) and no forgiveness.
int32_t ClassifyEyeWindow(WindowState& state, int32_t x, int32_t y);

// The context of the window at (x, y) for `row` and normaliser n; what the two classifications
// hand the evaluators.
WindowContext MakeWindowContext(const WindowState& state, int32_t x, int32_t y,
                                const FeatureEvaluator* row, int32_t varianceNormaliser);

}  // namespace mirel::detector
