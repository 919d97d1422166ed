// How much smoothing a face's skin calls for.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "mirel/beautifier.h"

namespace mirel {

// From 50 for even skin to 150, by the fine detail in the middle of the face, away from the eyes.
// The image is valid. kBadArgument when the face's rectangle leaves it or is too thin to have a
// middle; otherwise fails as cropping an image of its format does.
Status SmoothingLevelForTexture(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                                uint8_t& level);

}  // namespace mirel
