// The grey, roughly upright patch of one eye box in which the iris is looked for.
#pragma once

#include "base/status.h"
#include "image/face_geometry.h"
#include "image/plane.h"

namespace mirel {

inline constexpr int kEyePatchWidth = 100;

// A box ten times as high as wide frames no eye. The limit lets the search keep its profiles on
// the stack and its sums in 64 bits.
inline constexpr int kMaxEyePatchHeight = 10 * kEyePatchWidth;

// Samples the luma of a box inside the image without filtering. The patch has the box's
// proportions and an even height, and the eyebrow's side is its top; an upside-down eye is
// flipped, not turned.
//
// kBadArgument for a box that leaves no rows, kNotApplicable for one that gives too many,
// kNotSupported for an image that is neither planar YUV, NV12 nor packed 4:2:2.
Status ExtractEyePatch(Heap& heap, const EngineImage& image, const Rect& box, QuarterTurn turn,
                       GrayImage& patch);

}  // namespace mirel
