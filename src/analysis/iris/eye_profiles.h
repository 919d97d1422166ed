// What the row and column sums of an eye patch say about where the iris is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/plane.h"

namespace mirel {

struct EyeRows {
  int top;       // The bright band under the brow; what lies above it is of no use.
  int irisLine;  // The darkest row.
};

// Nothing when the iris line is too near the top of the patch.
std::optional<EyeRows> FindEyeRows(ConstGrayView patch);

struct EyeColumns {
  int leftSclera;  // The white of the eye on either side of the iris.
  int rightSclera;
  int leftCorner;
  int rightCorner;
};

// For the patch below EyeRows::top. Nothing when it is black, or shows no two bright bands far
// enough apart to have an iris between them.
std::optional<EyeColumns> FindEyeColumns(ConstGrayView eye);

// The index of the first of the highest local maxima in begin..end - 1, unless it is 10 or more
// below profile[begin]. Reads three values before that range and two after it.
std::optional<int> PeakOfProfile(std::span<const int32_t> profile, int begin, int end);

}  // namespace mirel
