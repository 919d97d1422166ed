// Filling and growing areas of masks.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// Sets what the plane has of the rectangle.
void FillRect(GrayView plane, const Rect& rect, uint8_t value);

// Sets luma to 0 and chroma to 127 in what the image has of the rectangle. Does nothing for
// FORMAT_NV21, nor unless the image is grey or IsBeautifierFormat.
void ClearRectAllPlanes(const EngineImage& image, const Rect& rect);

// `value` wherever the source has it within one pixel, `background` everywhere else. The planes
// have one size and may be the same. The target is unchanged after kOutOfMemory.
Status DilateMask3x3(Heap& heap, ConstGrayView source, GrayView target, uint8_t value,
                     uint8_t background);

}  // namespace mirel
