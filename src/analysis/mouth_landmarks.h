// Completes a face's landmarks with the six points on the inner edges of its lips.
#pragma once

#include <span>

#include "state/beautifier.h"

namespace mirel {

// Fills in the missing lip-curve points (those whose x is 0) of each face with plausible landmarks;
// no other point moves. They lie on the edges that the face's mouth lines lead to, and where those
// are missing or cannot be measured, on a curve through the corners of the mouth.
//
// `toImage` takes the entries' rectangles to the beautifier's image. kNotApplicable when no face
// has plausible landmarks; kOutOfMemory leaves that face and those after it as they were.
Status RefineMouthLandmarks(const Beautifier& beautifier, std::span<FaceEntry> faces,
                            ScaleFactors toImage);

}  // namespace mirel
