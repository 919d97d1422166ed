// Skin smoothing: evens out the luma of skin and keeps its edges.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Values of skinSmoothingType.
enum SmoothingType : uint32_t {
  kSelectiveSmoothing = 1,  // Lifts dark detail, and spares highlights.
  kPlainSmoothing = 2,
  kSoftSmoothing = 3  // Weaker, wider and fading toward the region's border.
};

// Mode 1 keeps to the skin of the faces, and mode 2 takes all skin of their colours; without faces
// both take whatever looks like skin. kNotApplicable when none is found. After kCancelled or
// kOutOfMemory the image may be partly smoothed.
Status ApplySkinSmoothing(const Beautifier& beautifier);

}  // namespace mirel
