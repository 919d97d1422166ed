// The resolution at which make-up masks are drawn.
#pragma once

#include <cstdint>

#include "base/geometry.h"

namespace mirel {

// By which power of two a mask of the whole image is reduced, for a mouth or an eye that is
// `featureLength` pixels long: 2 from 100 pixels on and 4 from 200, or more where the mask would
// otherwise exceed 2048 x 2048 samples.
constexpr int MakeUpMaskScale(Size image, int featureLength) {
  constexpr int64_t kMaxMaskArea = 2048 * 2048;
  int scale = featureLength < 100 ? 1 : featureLength < 200 ? 2 : 4;
  while (Area(Size{image.width / scale, image.height / scale}) > kMaxMaskArea) scale *= 2;
  return scale;
}

}  // namespace mirel
