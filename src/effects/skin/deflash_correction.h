// Pulls shine toward the skin round it.
#pragma once

#include <span>

#include "base/status.h"
#include "effects/skin/deflash_mask.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

// Pixels for each sample of the weight map, across and down.
inline constexpr int kDeflashMapScale = 4;

// Corrects the surroundings of the faces that shine, by weights / 256. The weights cover the image.
// Faces that are close together are corrected as one, with the measurements of the largest.
Status DeflashFaceRegions(const Beautifier& beautifier, std::span<const DeflashFace> faces,
                          ConstGrayView weights);

}  // namespace mirel
