// Follows the two sides of an iris up and down an eye patch, and fits a circle to them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/iris/eye_profiles.h"
#include "base/status.h"

namespace mirel {

struct Circle {
  Point centre{};
  int radius = 0;
};

// `irisLine` is a row of `eye`. kNotApplicable when a side runs off the patch. The radius is 0 when
// the sides are too short or too straight to give a circle.
Status TraceIrisCircle(Heap& heap, ConstGrayView eye, int irisLine, const EyeColumns& columns,
                       Circle& circle);

// The algebraic least-squares circle through points of an eye patch. Nothing for fewer than three,
// or when they lie on a line or nearly so.
std::optional<Circle> FitCircle(std::span<const Point> points);

// For each column from `start` on, as many as `responses` holds: the sum of the `reach` pixels to
// its right less that of those to its left. The ends of the row repeat.
void EdgeProfile(std::span<const uint8_t> row, int start, int reach, std::span<int32_t> responses);

}  // namespace mirel
