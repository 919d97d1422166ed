// The reduced copies that the detector, the landmark library and the classifier work on.
#pragma once

#include "base/heap.h"
#include "base/status.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// The Q10 factors between an image and its copy: one for both axes, from the longer sides.
struct CopyScale {
  CopyScale(Size image, Size copy);

  ScaleFactors toCopy;
  ScaleFactors toImage;
};

// Point-sampled in the image's own format, with the longer side at most `maxSide`.
Status MakeAnalysisCopy(Heap& heap, const EngineImage& image, int maxSide, Image& copy);

// The luma of such a copy. kNotSupported for RGB.
Status MakeGrayCopy(Heap& heap, const EngineImage& image, int maxSide, GrayImage& gray);

}  // namespace mirel
