/*
 * Picks the largest face and trims its border; the list must not be empty, as the maximum is
 * dereferenced unchecked.
 */
#include "beautifier/exposure/face_region.h"

#include <algorithm>

#include "image/format.h"

namespace mirel {

std::optional<Rect> MeasuredRegion(std::span<const BeautifierFace> faces, int divisor,
                                   ImageFormat format) {
  // The first of the largest.
  const Rect& face = std::ranges::max_element(faces, {}, [](const BeautifierFace& each) {
                       return Area(each.rect);
                     })->rect;
  if (Area(face) == 0) return std::nullopt;
  // A 200 x 160 face with divisor 4 has border 50: moved by 25, it keeps 150 x 110.
  const int border = std::max(face.width, face.height) / divisor;
  return AlignRectToChroma(
      {face.x + border / 2, face.y + border / 2, face.width - border, face.height - border},
      format);
}

}  // namespace mirel
