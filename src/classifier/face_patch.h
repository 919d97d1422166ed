// The small upright picture of a face that the model looks at.
#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"
#include "classifier/records.h"
#include "image/plane.h"

namespace mirel::classifier {

inline constexpr int kPatchSide = 32;
inline constexpr int kReducedSide = 16;

template <int kSide>
struct SquarePatch {
  std::array<uint8_t, kSide * kSide> pixels;

  GrayView view() { return {pixels.data(), kSide, kSide, kSide}; }
  ConstGrayView view() const { return {pixels.data(), kSide, kSide, kSide}; }
};

// 2.2 eye distances square, with the eye line level and 0.6 eye distances below the top edge.
using FacePatch = SquarePatch<kPatchSide>;
using ReducedPatch = SquarePatch<kReducedSide>;

// For eyes that RefineEyes gave. kNotApplicable when one has a coordinate of 0, they coincide, or
// the square round the turned patch does not lie inside the image, clear of its last row and
// column.
Status CutFacePatch(Heap& heap, ConstGrayView image, const EyePair& eyes, FacePatch& patch);

ReducedPatch ReducePatch(const FacePatch& patch);

}  // namespace mirel::classifier
