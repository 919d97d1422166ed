// Histograms of gradient directions: how the surroundings of a point look.
#pragma once

#include <array>
#include <cstdint>

#include "image/plane.h"

namespace mirel::landmarks {

inline constexpr int kWindowSide = 12;
inline constexpr int kDescriptorLength = 72;

// 3 x 3 cells, row by row, of 8 directions each, counter-clockwise from "brighter to the right".
// A value is its Q16 share of the total gradient magnitude; a flat window gives zeros.
using OrientationDescriptor = std::array<uint16_t, kDescriptorLength>;

enum class Binning {
  kBetweenAxes,  // Variant A: the edges of the bins lie on the axes and diagonals.
  kOnAxes,       // Variant B: their centres do.
};

// Of a view of kWindowSide x kWindowSide pixels.
OrientationDescriptor ComputeOrientationHistogram(ConstGrayView window, Binning binning);

// Of the window that starts 5 pixels left of and above a Q10 point, kept inside the patch.
OrientationDescriptor DescribePoint(ConstGrayView patch, Point point, Binning binning);

}  // namespace mirel::landmarks
