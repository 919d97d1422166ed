// The mean and the covariance of the colours in a rectangle.
#pragma once

#include <array>
#include <cstdint>

#include "base/geometry.h"
#include "image/image.h"

namespace mirel {

// In Q7, in the order Y, U, V.
struct ColourStatistics {
  std::array<int32_t, 3> mean{};
  std::array<int32_t, 9> covariance{};  // Symmetric, row by row.
};

// For the packed 4:2:2, semi-planar and planar formats alike. Pixels count in pairs, with the
// chroma of the left one, and semi-planar ones in blocks of 2 x 2: an odd last column or row is
// left out, as is what lies outside the image. All zero when nothing is left or there is no chroma.
ColourStatistics SumYuvInRect(const EngineImage& image, const Rect& rect);

}  // namespace mirel
