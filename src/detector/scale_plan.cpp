#include "detector/scale_plan.h"

#include <algorithm>

namespace mirel::detector {
namespace {

// Face sizes grow by 1.1 from one level of the 22-pixel window to the next, Q10.
constexpr uint32_t kLargeStepQ10 = DivideRounding(11 * kOneQ10, 10);  // 1126
// And by 1.107 from one level of the 14-pixel window to the next, Q10.
constexpr uint32_t kSmallStepQ10 = DivideRounding(1107 * kOneQ10, 1000);    // 1134
constexpr uint32_t kSmallShrinkQ10 = DivideRounding(1000 * kOneQ10, 1107);  // 925
// The least face size of any scan, and the largest as a share of the frame's shorter side, Q10.
constexpr uint32_t kSmallestFace = 14;
constexpr uint32_t kLargestFaceQ10 = DivideRounding(9 * kOneQ10, 10);  // 922
// The largest faces that the 14-pixel window looks for beside the 22-pixel one.
constexpr uint32_t kSmallWindowLargestFace = 18;

// The scale of a window per pixel of face, both Q10: 2^20 / window; and the same for a face one
// step smaller, 2^20 / (window step), which confirms the smallest face of a series.
constexpr uint32_t kLargeScalePerPixel = DivideRounding(1 << 20, kLargeWindow);  // 47663
// 43330: 2^20 / (22 1.1)
constexpr uint32_t kLargeScaleBelow = DivideRounding(10 << 20, 242);
constexpr uint32_t kSmallScalePerPixel = DivideRounding(1 << 20, kSmallWindow);  // 74898
// 67659: 2^20 / (14 1.107)
constexpr uint32_t kSmallScaleBelow = DivideRounding(int64_t{1000} << 20, 15498);

constexpr uint32_t Times(uint32_t value, uint32_t factorQ10) {
  return RoundShiftUp<10>(value * factorQ10);
}

// Pairs a series of scales, largest first, into levels of the window: each scans at one scale and
// confirms at the next. An odd last scale is left out.
void AddLevels(ScalePlan& plan, uint32_t window, const uint32_t* scales, uint32_t count) {
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    plan.levels[plan.count++] = {window, scales[i], scales[i + 1]};
  }
}

// How many sizes from `first`, growing by `stepQ10`, stay within `largest`: at least 2, even, and
// no more than `room`.
uint32_t GrowingCount(uint32_t first, uint32_t stepQ10, uint32_t largest, uint32_t room) {
  uint32_t count = 2;
  for (uint32_t r = Times(first, stepQ10); r <= largest && count < room; r = Times(r, stepQ10)) {
    ++count;
  }
  return count & ~1u;
}

// The scales of faces from `smallest` up, `count` of them, largest first; the last is that of the
// face one step below `smallest`.
void GrowingScales(uint32_t smallest, uint32_t stepQ10, uint32_t perPixel, uint32_t below,
                   uint32_t count, uint32_t* scales) {
  uint32_t size = smallest;
  for (uint32_t i = 0; i + 1 < count; ++i, size = Times(size, stepQ10)) {
    scales[count - 2 - i] = Times(size, perPixel);
  }
  scales[count - 1] = Times(smallest, below);
}

// The 22-pixel window from max(minFace, 22) up, then the 14-pixel window from 18 pixels down to
// about minFace.
void PlanBothWindows(uint32_t minFace, uint32_t maxFace, ScalePlan& plan) {
  constexpr uint32_t kRoom = 2 * kMaxLevels;
  uint32_t scales[kRoom];
  uint32_t large = 0;
  const uint32_t smallest = std::max(minFace, kLargeWindow);
  if (maxFace >= smallest) {
    large = GrowingCount(smallest, kLargeStepQ10, maxFace, kRoom);
    GrowingScales(smallest, kLargeStepQ10, kLargeScalePerPixel, kLargeScaleBelow, large, scales);
    AddLevels(plan, kLargeWindow, scales, large);
  }
  plan.largeWindowLevels = plan.count;
  const uint32_t least = Times(minFace, kSmallShrinkQ10);
  if (least > kSmallWindowLargestFace) return;
  uint32_t count = 1;
  for (uint32_t r = Times(kSmallWindowLargestFace, kSmallShrinkQ10);
       r >= least && count < kRoom - large; r = Times(r, kSmallShrinkQ10)) {
    ++count;
  }
  count &= ~1u;
  uint32_t size = kSmallWindowLargestFace;
  for (uint32_t i = 0; i < count; ++i, size = Times(size, kSmallShrinkQ10)) {
    scales[i] = Times(size, kSmallScalePerPixel);
  }
  AddLevels(plan, kSmallWindow, scales, count);
}

// Faces too small for the 22-pixel window: the 14-pixel window alone, from minFace up.
void PlanSmallWindow(uint32_t minFace, uint32_t maxFace, ScalePlan& plan) {
  constexpr uint32_t kRoom = 2 * kMaxLevels;
  uint32_t scales[kRoom];
  const uint32_t count = GrowingCount(minFace, kSmallStepQ10, maxFace, kRoom);
  GrowingScales(minFace, kSmallStepQ10, kSmallScalePerPixel, kSmallScaleBelow, count, scales);
  AddLevels(plan, kSmallWindow, scales, count);
}

}  // namespace

ScalePlan BuildScalePlan(uint32_t minFace, uint32_t maxFace) {
  ScalePlan plan = {};
  if (maxFace >= kLargeWindow) {
    PlanBothWindows(minFace, maxFace, plan);
  } else if (minFace <= maxFace) {
    PlanSmallWindow(minFace, maxFace, plan);
  }
  return plan;
}

FaceSizes FrameFaceSizes(uint32_t minFace, uint32_t maxFace, int32_t width, int32_t height) {
  const uint32_t cap = Times(uint32_t(std::min(width, height)), kLargestFaceQ10);
  return {std::max(minFace, kSmallestFace), maxFace == 0 || maxFace > cap ? cap : maxFace};
}

}  // namespace mirel::detector
