// Angles in 1/128 degree, for the libraries that align a face by its eyes.
#pragma once

#include <cstdint>

namespace mirel {

inline constexpr int32_t kFineDegree = 128;
inline constexpr int32_t kFineQuarterTurn = 90 * kFineDegree;
inline constexpr int32_t kFineHalfTurn = 180 * kFineDegree;
inline constexpr int32_t kFineTurn = 360 * kFineDegree;

// Q16, interpolated between quarter degrees. Any angle is safe.
int32_t FixedCosine(int32_t angle);

inline int32_t FixedSine(int32_t angle) {
  return FixedCosine(angle % kFineTurn + 3 * kFineQuarterTurn);
}

// The direction of (x, y), from the x axis toward the y axis, in 0..kFineTurn give or take its
// error of under a fifth of a degree. (0, 0) gives 0. Any values are safe.
int32_t FixedAtan2(int32_t x, int32_t y);

}  // namespace mirel
