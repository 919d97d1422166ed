// Face slimming: the contour of the cheeks and the jaw pulled in through the mesh warp.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Warps the image in place round every face whose slimming outline face analysis measured, more
// strongly at higher levels of faceSlimmingLevel; the eyes and everything outside the outlines'
// boxes stay. kNotApplicable when no face has an outline, or the image's format is one that the
// warp does not take; kOutOfMemory.
Status ApplyFaceSlimming(const Beautifier& beautifier);

}  // namespace mirel
