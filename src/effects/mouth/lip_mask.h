// Soft masks of the lips, drawn from splines through the mouth's points.
//
// A mask covers the whole image, reduced by MakeUpMaskScale. `points` is a face's whole point
// array; what lies outside the image is not drawn.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/plane.h"

namespace mirel {

// What the image has of the lips, with a margin of a fifth on every side. All values are even.
Rect LipRegion(const Point* points, Size image);

// Full on both lips, and 0 on the opening between them.
Status BuildLipMask(Heap& heap, const Point* points, Size image, GrayImage& mask);

// A line just inside the outer contour, a twelfth as thick as the mouth is high.
Status BuildLipLineMask(Heap& heap, const Point* points, Size image, GrayImage& mask);

}  // namespace mirel
