// The opening of the mouth in an upright patch, and the teeth inside it.
#pragma once

#include <cstdint>
#include <span>

#include "base/heap.h"
#include "base/status.h"
#include "image/plane.h"
#include "image/rotated_patch.h"

namespace mirel {

inline constexpr int kNeutralCr = 128;

// Guides that were measured in a patch of the same mouth, perhaps at another scale. Each curve has
// a row for every column of that patch.
struct ContourCurves {
  std::span<const int32_t> upper;   // The top edge is sought from here to `middle`,
  std::span<const int32_t> lower;   // and the bottom edge from `middle` to here.
  std::span<const int32_t> middle;  // The line between the lips.
  int32_t xStart = 0;               // The first and the last column of the mouth.
  int32_t xEnd = 0;
  int32_t scaleDen = 0;  // The width of the face, in pixels of that patch.
};

// Finds in each column where Cr falls most steeply (the upper lip ends) and where it rises most
// (the lower lip begins). `mask`, of the patches' size, becomes 1 between the two, except on pixels
// that are dark or redder than any on the middle line; 0 elsewhere. `scaleNum` is the width of the
// face in pixels of `patches`.
//
// `topRows` and `bottomRows` are both empty, or receive the edges for every column of the patch.
//
// kNotApplicable when fewer than 9 pixels are set; kBadArgument for empty or unequal planes, an
// empty curve or a scaleDen of 0.
Status BuildContourMask(Heap& heap, int scaleNum, const RotatedPatches& patches,
                        const ContourCurves& curves, GrayView mask, std::span<int32_t> topRows = {},
                        std::span<int32_t> bottomRows = {});

// How much redder it is below each row of a column than above it, over a twentieth of the height
// either way. Rows too near the ends for that give their own redness.
void MeasureEdges(ConstGrayView cr, ConstGrayView smoothed, int x, std::span<int32_t> edges);

// The mean of five rows, rounded down, into another plane of the same size. Its first two and last
// two rows are left as they are.
void VerticalAverage5(ConstGrayView source, GrayView target);

// Stretches a curve of at least one value to the length of `target`: by the nearest value when it
// shrinks, linearly when it grows.
void ResamplePointList(std::span<const int32_t> source, std::span<int32_t> target);

}  // namespace mirel
