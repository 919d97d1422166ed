// The skin that belongs to faces, on a small copy of the image.
#pragma once

#include <span>

#include "base/status.h"
#include "image/plane.h"
#include "mirel/beautifier.h"

namespace mirel {

// Makes a mask of at most the image's size that is 1 on each connected skin-coloured region larger
// than `minArea` that lies between the eyes of one of the faces, and 0 elsewhere. kNotApplicable,
// with a mask of 0, when there is no such region.
Status BuildFaceRegionMask(Heap& heap, const EngineImage& image,
                           std::span<const BeautifierFace> faces, Size size, int minArea,
                           GrayImage& mask);

}  // namespace mirel
