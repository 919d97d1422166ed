// The principal axes of a cloud of colours: eigenvectors of a symmetric 3 x 3 matrix, in fixed
// point.
#pragma once

#include <array>
#include <cstdint>

namespace mirel {

// A direction in Y, U, V, in Q7.
struct ColourAxis {
  int32_t y;
  int32_t u;
  int32_t v;
};

// By ascending variance. For skin, the last axis is shading and the first two tell it from
// everything else.
struct PrincipalAxes {
  std::array<ColourAxis, 3> axes;
  std::array<int64_t, 3> variances;  // With the solver's fraction bits.
};

// `matrix` is symmetric, row by row, with `matrixBits` fraction bits; the solver works with
// `solverBits`, from 7 to 16 and no fewer than those. Safe for any entries.
PrincipalAxes ComputePrincipalAxes3x3(const std::array<int32_t, 9>& matrix, int matrixBits = 0,
                                      int solverBits = 12);

}  // namespace mirel
