// A second opinion on an opening that was found by redness alone. On a closed mouth, a dull upper
// lip or the shadow under the lower one is less red than its surroundings too.
#pragma once

#include "analysis/mouth/mouth_lines.h"
#include "image/plane.h"
#include "state/mouth_patch.h"

namespace mirel {

// Whether the line through the opening runs near where the landmarks part the lips, or at least
// inside the upper lip and brighter than both lips, as teeth are. True when there are no landmarks
// to ask.
// `luma` is the patch that the lines were traced in.
bool AgreesWithLandmarks(const MouthLines& lines, const BeautifierFace& face,
                         const MouthPatch& patch, ConstGrayView luma);

}  // namespace mirel
