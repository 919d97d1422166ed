// Moves rough eye positions onto the pupils.
#pragma once

#include <optional>

#include "classifier/records.h"
#include "image/plane.h"

namespace mirel::classifier {

// Each eye at the centre of the darkest blob in a small window round it, whose size follows the
// face's width. Beyond the image its edge pixels repeat. Nothing when an eye is missing or lies far
// outside any image, or the two coincide.
std::optional<EyePair> RefineEyes(ConstGrayView image, int faceWidth, const EyePair& eyes);

// Replaces glints: a pixel more than 65 above the mean of the ring round it, `size` + 1 pixels
// across, becomes that mean. Later pixels see the replaced ones.
void RemoveSpecks(GrayView image, int size);

// The mean of each pixel's neighbours within `size` / 2; 255 where they do not all exist.
void RingMeanFilter(ConstGrayView source, GrayView destination, int size);

}  // namespace mirel::classifier
