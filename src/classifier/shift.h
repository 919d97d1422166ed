// The rounding of the classifier's geometry.
#pragma once

#include <cstdint>

namespace mirel::classifier {

// value / 2^bits toward zero, except that a negative whole quotient also moves one toward zero.
// The model is trained on patches placed with exactly this.
constexpr int64_t ShiftTowardZero(int64_t value, int bits) { return (value >> bits) + (value < 0); }

}  // namespace mirel::classifier
