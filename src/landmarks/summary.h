// The 37 points that stand for a shape on the smallest patch, where neighbours would share pixels.
#pragma once

#include <array>

#include "landmarks/shape.h"

namespace mirel::landmarks {

// Brows 0-5, eyes 6-13, nose 14-17, mouth 18-27, jaw 28-36.
inline constexpr int kSummaryCount = 37;
using ShapeSummary = std::array<Point, kSummaryCount>;

inline constexpr PointGroup kWholeSummary = {0, kSummaryCount};
inline constexpr PointGroup kSummaryMouth = {18, 10};
inline constexpr PointGroup kSummaryJaw = {28, 9};

ShapeSummary SummariseShape(const Shape& shape);

// Places the points that the summary merged or left out by rules of thumb.
Shape ExpandSummary(const ShapeSummary& summary);

}  // namespace mirel::landmarks
