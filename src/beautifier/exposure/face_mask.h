// Where the face's own tone table takes over from the whole image's.
#pragma once

#include "base/status.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

// The mask has a sample for each cell of 2^shift pixels square, the power of two nearest to the
// longer side / 640 (1 below 2, the lower one at a tie).
int FaceMaskShift(Size image);

// 255 over the face grown by a quarter, fading out over about that distance, at the image's size
// shifted right by `shift` and rounded up to whole chroma samples.
Status BuildFaceMask(Heap& heap, const EngineImage& image, const Rect& face, int shift,
                     GrayImage& mask);

}  // namespace mirel
