/*
 * Scores one window of an image from its integral images. ClassifyWindow checks the place, then
 * the contrast, and then lets the pre-tests change the angle or view in the WindowState; the angle
 * bin, symmetry row and cascade are looked up after that because they follow from both. The
 * cascade's running sum becomes a score of 0 or more, while failures are negative codes.
 * LevelCorners keeps scaled record corners for windows to share. ClassifyEyeWindow goes the same
 * way without pre-tests, kept corners or forgiveness.
 */
#include "detector/cascade/classify_window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "base/fixed_point.h"
#include "detector/cascade/feature_kernels.h"

namespace mirel::detector {
namespace {

inline constexpr int kAngleBins = 24;
inline constexpr int kNoRow = -1;

// The symmetry row of each angle bin for frontal windows, and for positive and negative side
// views. The 30- and 45-degree cascades run unmirrored at 330 and 315 degrees, mirrored at 30
// and 45; the other tilted bins add a right angle. A negative side view is the left-right mirror
// of the positive one.
constexpr std::array<int8_t, kAngleBins> kFrontalRows = {
    7, kNoRow, 3, 3, 6, kNoRow, 6, kNoRow, 0, 4, 4, kNoRow,
    4, kNoRow, 1, 5, 5, kNoRow, 5, kNoRow, 2, 7, 7, kNoRow};

struct SideRows {
  int8_t positive;
  int8_t negative;
};
constexpr std::array<SideRows, kAngleBins> kSideRows = [] {
  std::array<SideRows, kAngleBins> rows{};
  rows.fill({kNoRow, kNoRow});
  rows[0] = {7, 3};
  rows[6] = {6, 0};
  rows[12] = {4, 1};
  rows[18] = {5, 2};
  return rows;
}();

constexpr bool IsRightAngleBin(int bin) { return bin % 6 == 0; }
// 270 and -180 do not count here although AngleBin takes them, so the state's angle has to be held
// in -179..180, as FrontalPretest leaves it.
constexpr bool IsRightAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == 180 || angle == -90;
}

// The row of the pre-tests at a right angle: 7 for 0, 6 for 90, 4 for 180, 5 for -90.
int PretestRow(int32_t angle) {
  switch (angle) {
    case 90: return 6;
    case 180: return 4;
    case -90: return 5;
    default: return 7;
  }
}

// The raw value of a pre-test's rectangle feature through a pre-test row, its kernel chosen at
// compile time.
template <uint8_t kKind>
int32_t PretestValue(const WindowContext& context, int row, uint8_t x, uint8_t y, uint8_t w,
                     uint8_t h) {
  const RectWeakClassifier record{0, kKind, x, y, w, h, 0, {0, 0}, nullptr};
  switch (row) {
    case 6: return kernels::RectValue<6, kKind>(context, record);
    case 4: return kernels::RectValue<4, kKind>(context, record);
    case 5: return kernels::RectValue<5, kKind>(context, record);
    default: return kernels::RectValue<7, kKind>(context, record);
  }
}

// Turns a frontal window at a right angle towards the tilt its eyes and brows suggest.
void FrontalPretest(WindowState& state, const WindowContext& context) {
  const int row = PretestRow(state.angle);
  // Only signs are compared, so the raw sums need no normaliser. The next three signs must all
  // agree on a direction; a zero or a mixed result leaves the angle as it is.
  if (PretestValue<11>(context, row, 9, 6, 4, 4) < 0) return;
  const int32_t b = PretestValue<10>(context, row, 17, 11, 1, 4);
  const int32_t c = PretestValue<10>(context, row, 6, 11, 1, 4);
  const int32_t d = PretestValue<13>(context, row, 11, 4, 8, 4);
  int32_t turned = state.angle;
  if (b > 0 && c < 0 && d > 0)
    turned -= 30;
  else if (b < 0 && c > 0 && d < 0)
    turned += 30;
  state.angle = turned > 180 ? turned - 360 : turned;  // 180 + 30 is -150.
}

// Sets the sign of a side view, which selects the row but not the cascade. A zero, or an angle
// that is not right, gives the positive half profile or the negative full profile.
void SidePretest(WindowState& state, const WindowContext& context) {
  const bool rightAngle = IsRightAngle(state.angle);
  const int row = PretestRow(state.angle);
  if (state.view == kHalfProfileView || state.view == -kHalfProfileView) {
    const bool negative = rightAngle && PretestValue<13>(context, row, 11, 11, 4, 8) < 0;
    state.view = negative ? -kHalfProfileView : kHalfProfileView;
  } else if (state.view == kProfileView || state.view == -kProfileView) {
    const bool positive = rightAngle && PretestValue<9>(context, row, 11, 1, 8, 1) > 0;
    state.view = positive ? kProfileView : -kProfileView;
  }
}

void Pretests(WindowState& state, const WindowContext& context, uint32_t size) {
  if (state.view == kFrontalView) {
    constexpr uint32_t kLargeWindow = 30;
    // A window once turned is no longer at a right angle, so a second call on the same state
    // cannot turn it further.
    if ((size > kLargeWindow || state.pretest != 0) && IsRightAngle(state.angle)) {
      FrontalPretest(state, context);
    }
  } else {
    SidePretest(state, context);
  }
}

}  // namespace

// A multiplicative hash of the key's fields: its top bits pick the first index entry to probe.
uint32_t LevelCorners::IndexOf(const Key& key) {
  uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key.stages) >> 3);
  for (const int32_t field : {key.row, key.scale, key.baseWindow, key.stride}) {
    v = v * 31 + static_cast<uint32_t>(field);
  }
  return (v * 0x9E3779B1u) >> (32 - kIndexBits);
}

// The key holds the address of the stages, not their content: a cascade changed in place needs a
// new LevelCorners. Sets are never evicted, so pointers returned earlier stay valid while the
// object lives.
const StageCorners* LevelCorners::Find(const CascadeStages& stages, int row,
                                       const WindowContext& context) {
  const Key key{&stages, row, context.scale, context.baseWindow, context.stride};
  // Linear probing: at most half the entries are taken, so a free one ends every probe.
  constexpr uint32_t kMask = (1u << kIndexBits) - 1;
  uint32_t entry = IndexOf(key);
  for (; index_[entry] != 0; entry = (entry + 1) & kMask) {
    const int slot = index_[entry] - 1;
    if (keys_[slot] == key) return &slots_[slot].corners;
  }
  // Checked before a slot is taken, so that MakeStageCorners cannot write past its arrays. Windows
  // of a refused key scale their records themselves.
  if (used_ == kSlots || stages.rectCount > kFaceRectClassifiers ||
      stages.censusCount > kFaceCensusClassifiers) {
    return nullptr;
  }
  Slot& slot = slots_[used_];
  MakeStageCorners(stages, context, row, slot.rects.data(), slot.census.data());
  // The set points into its own slot, so a copied LevelCorners would still refer to the arrays of
  // the first.
  slot.corners = {slot.rects.data(), slot.census.data()};
  keys_[used_] = key;
  index_[entry] = static_cast<uint8_t>(++used_);
  return &slot.corners;
}

int32_t RunSoftCascade(const SoftCascade& cascade, const WindowContext& context, int row,
                       bool fullBudget, const StageCorners* corners) {
  const CascadeStages& stages = cascade.stages;
  if (context.sensitivity <= 0) {
    return corners ? RunStages(stages, *corners, context, row) : RunStages(stages, context, row);
  }
  // The first (count + 4) >> 3 records are never forgiven.
  const auto protectedCount = static_cast<int32_t>((stages.Count() + 4) >> 3);
  int32_t budget = (context.sensitivity * protectedCount) >> 7;
  // With 160 classifiers 20 are protected; a sensitivity of 64 gives a budget of 64 * 20 >> 7 =
  // 10, halved to 5. Rounding up keeps a budget of 1 from vanishing.
  if (!fullBudget) budget = (budget + 1) >> 1;
  if (corners) return RunStagesForgiving(stages, *corners, context, row, protectedCount, budget);
  return RunStagesForgiving(stages, context, row, protectedCount, budget);
}

namespace {

const SoftCascade* PairCascade(const CascadePair& pair, uint32_t flags) {
  return flags & kUseRefineCascade ? &pair.refine : &pair.scan;
}

}  // namespace

// Larger windows shift more of the squared sum away before the multiplication by the area, and
// less after it. For size 100 the square has 14 bits, so 10 is wanted; a squaredSumShift of 0 then
// gives {10, 8}. Above 18 it would wrap the total.
NormaliserShifts WindowNormaliserShifts(uint32_t size, uint32_t squaredSumShift) {
  const uint32_t square = size * size;
  const int length = std::bit_width(square);
  const auto wanted = static_cast<uint32_t>(std::max(2 * (length - 9), 0));
  const uint32_t total = 18 - squaredSumShift;
  const uint32_t first = std::min(wanted, total);
  return {first, total - first};
}

int32_t AngleBin(int32_t angle) {
  const int32_t a = angle < 0 ? angle + 360 : angle;
  // Steps of 16 fall one behind the 15-degree bins from 240 on: 255 >> 4 is 15, plus 1. Angles of
  // -7 to -1 yield 24, past the tables, which SymmetryRowFor and CascadeFor refuse.
  return ((a + 15) >> 4) + (a > 239 ? 1 : 0);
}

int SymmetryRowFor(int32_t bin, int32_t view) {
  if (bin < 0 || bin >= kAngleBins) return kNoRow;
  if (view == kFrontalView) return kFrontalRows[bin];
  return view > 0 ? kSideRows[bin].positive : kSideRows[bin].negative;
}

const FeatureEvaluator* EvaluatorRowFor(int32_t bin, int32_t view) {
  const int row = SymmetryRowFor(bin, view);
  return row == kNoRow ? nullptr : kFeatureEvaluators[row].data();
}

const SoftCascade* CascadeFor(int32_t bin, int32_t view, int32_t baseWindow, uint32_t flags,
                              const CascadePair* cascades) {
  if (bin < 0 || bin >= kAngleBins) return nullptr;
  const bool large = baseWindow == 22;
  const auto pair = [&](CascadePairIndex index) { return PairCascade(cascades[index], flags); };
  if (view == kHalfProfileView || view == -kHalfProfileView) {
    return large && IsRightAngleBin(bin) ? pair(kHalfProfilePair) : nullptr;
  }
  if (view == kProfileView || view == -kProfileView) {
    return large && IsRightAngleBin(bin) ? pair(kProfilePair) : nullptr;
  }
  if (kFrontalRows[bin] == kNoRow) return nullptr;
  if (!large) return pair(kSmallFrontalPair);
  if (IsRightAngleBin(bin)) return pair(kFrontalPair);
  // Right angles are gone here, so the multiples of 3 left are bins 3, 9, 15 and 21, the odd
  // multiples of 45 degrees.
  return pair(bin % 3 == 0 ? kTilt45Pair : kTilt30Pair);
}

int32_t WindowVarianceNormaliser(const WindowState& state, int32_t x, int32_t y, uint32_t size) {
  const uint32_t stride = state.sum->width;
  // A map entry includes its own pixel, so the box needs column x - 1 and row y - 1: x and y must
  // be at least 1.
  const size_t first = size_t{static_cast<uint32_t>(y - 1)} * stride + static_cast<uint32_t>(x - 1);
  const size_t right = first + size;
  const size_t below = first + size_t{size} * stride;
  const auto boxSum = [&](const uint32_t* data) {
    return data[below + size] - data[below] - data[right] + data[first];
  };
  const uint32_t s1 = boxSum(state.sum->data);
  const uint32_t s2 = boxSum(state.squares->data);
  // v = (((area >> 2) * (s2 >> a)) >> b) - (s1 >> 10)^2: area^2 / 2^20 times the variance. The
  // terms are taken in 64 bits: windows of the engine's frames never leave 32 bits, but those of
  // 256 pixels and more in a large frame would wrap. A negative v (rounding on a flat window) is
  // flat.
  const uint64_t area = uint64_t{size} * size;
  const int64_t v = static_cast<int64_t>(
      (((area >> 2) * (s2 >> state.firstShift)) >> state.secondShift) - Square(uint64_t{s1 >> 10}));
  // This means variance <= 2^(20 - flatnessShift): at 14, a standard deviation of up to 8. It also
  // leaves v at 1 or more, so the root below is not 0.
  if (v <= static_cast<int64_t>((area * area) >> state.flatnessShift)) return -1;
  const uint64_t n = area / IntegerSqrt64(static_cast<uint64_t>(v));
  constexpr uint64_t kLeastNormaliser = 14;
  return n < kLeastNormaliser || n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

WindowContext MakeWindowContext(const WindowState& state, int32_t x, int32_t y,
                                const FeatureEvaluator* row, int32_t varianceNormaliser) {
  const auto stride = static_cast<int32_t>(state.sum->width);
  const auto scale = static_cast<int32_t>(state.scale);
  const int32_t cell = scale >> 10;
  return {state.sum->data + size_t{static_cast<uint32_t>(y - 1)} * state.sum->width +
              static_cast<uint32_t>(x - 1),
          stride,
          scale,
          state.angle,
          cell,
          cell * stride,
          state.baseWindow,
          varianceNormaliser,
          static_cast<int32_t>(state.scaleNormaliser),
          state.sensitivity,
          row};
}

namespace {

// Whether the window of `size` at (x, y) lies inside the region, starting at least one pixel
// right of and below its first column and row.
bool InsideScanRegion(const WindowState& state, int32_t x, int32_t y, uint32_t size) {
  const Rect& r = state.scanRegion;
  const auto sz = static_cast<int32_t>(size);
  // In a region with x 0 and width 100, a 22-pixel window may start at 1 to 78; at 78 it ends on
  // column 99.
  return !(x - 1 < r.x || y - 1 < r.y || x - 1 >= r.x + r.width - sz ||
           y - 1 >= r.y + r.height - sz);
}

}  // namespace

int32_t ClassifyWindow(WindowState& state, int32_t x, int32_t y, uint32_t flags) {
  const uint32_t size = (static_cast<uint32_t>(state.baseWindow) * state.scale) >> 10;
  if (!InsideScanRegion(state, x, y, size)) return kWindowOutside;
  // Without the flag, the normaliser must come from a call for the same window; if that was flat,
  // the result is kWindowContrast again. The place check comes first because measuring reads the
  // maps.
  if (flags & kMeasureContrast)
    state.varianceNormaliser = WindowVarianceNormaliser(state, x, y, size);
  const int32_t n = state.varianceNormaliser;
  if (n < 0) return kWindowContrast;

  if (state.baseWindow == 22 && (flags & (kUseRefineCascade | kSkipPretests)) == 0) {
    // The null row is enough because the pre-tests name their kernels. The context is made again
    // below, as it holds the angle that they may change.
    const WindowContext context = MakeWindowContext(state, x, y, nullptr, n);
    Pretests(state, context, size);
  }
  state.angleBin = AngleBin(state.angle);
  const int row = SymmetryRowFor(state.angleBin, state.view);
  const SoftCascade* cascade =
      CascadeFor(state.angleBin, state.view, state.baseWindow, flags, state.cascades);
  if (row == kNoRow || !cascade) return kWindowOutside;

  const WindowContext context = MakeWindowContext(state, x, y, kFeatureEvaluators[row].data(), n);
  const StageCorners* corners =
      state.corners ? state.corners->Find(cascade->stages, row, context) : nullptr;
  // A window that the frontal pre-test has turned is no longer at a right angle and gets half the
  // budget.
  const int32_t sum = RunSoftCascade(*cascade, context, row,
                                     IsRightAngle(state.angle) && state.baseWindow > 21, corners);
  if (sum < 0) return kWindowRejected;
  // A window that passes has met the last threshold or counts as meeting it, so the margin is not
  // negative. The unsigned shift limits the score to 0..65535, clear of the negative codes.
  const uint32_t margin =
      static_cast<uint32_t>(sum) - static_cast<uint32_t>(cascade->finalThreshold);
  return static_cast<int32_t>((static_cast<uint32_t>(cascade->scoreScale) * margin) >> 16);
}

int32_t ClassifyEyeWindow(WindowState& state, int32_t x, int32_t y) {
  const uint32_t size = (static_cast<uint32_t>(state.baseWindow) * state.scale) >> 10;
  if (!InsideScanRegion(state, x, y, size)) return kWindowOutside;
  // The normaliser stays local, so the one cached in the state for ClassifyWindow survives this
  // call.
  const int32_t n = WindowVarianceNormaliser(state, x, y, size);
  if (n < 0) return kWindowContrast;
  state.angleBin = AngleBin(state.angle);
  const int row = SymmetryRowFor(state.angleBin, state.view);
  if (row == kNoRow) return kWindowOutside;
  WindowContext context = MakeWindowContext(state, x, y, kFeatureEvaluators[row].data(), n);
  context.sensitivity = 0;
  const int32_t sum = RunStages(kEyeCascade, context, row);
  if (sum < 0) return kWindowRejected;
  const uint32_t margin = static_cast<uint32_t>(sum) - static_cast<uint32_t>(kEyeFinalThreshold);
  // A sum of 14150 has a margin of 1000 and scores 6678000 >> 16 = 101.
  return static_cast<int32_t>((margin * static_cast<uint32_t>(kEyeScoreScale)) >> 16);
}

}  // namespace mirel::detector
