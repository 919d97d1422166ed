// Magnifies a disc round an iris. The disc's centre and rim stay where they are.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/image.h"

namespace mirel {

struct IrisCircle {
  Point centre;
  int radius;
};

// kFailed unless the disc lies inside the image. Over the levels, 1..255, the disc grows from one
// to three iris radii. Safe for any circle.
Status CheckEyeDiscInImage(const IrisCircle& iris, Size image, int level);

// For a disc that passed the check, in an image that an effect is given. At the centre the
// magnification reaches 1.42. kBadArgument for an iris of radius 0 in FORMAT_NV12. The image is
// unchanged after an error.
Status MagnifyEye(Heap& heap, const EngineImage& image, const IrisCircle& iris, int level);

}  // namespace mirel
