// Boxes round a face that follow its roll, and the grey planes that the skin effects work on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/channel.h"
#include "image/image.h"
#include "image/plane.h"
#include "mirel/beautifier.h"

namespace mirel {

// Clears bit 0 of all four values.
constexpr Rect EvenRect(const Rect& rect) { return AlignRectToChroma(rect, FORMAT_YUV420P); }

// Each value on its own.
constexpr Rect DivideRect(const Rect& rect, int divisor) {
  return {rect.x / divisor, rect.y / divisor, rect.width / divisor, rect.height / divisor};
}

// How many cells of `side` x `side` pixels cover an image.
constexpr Size CellsToCover(Size image, int side) {
  return {DivideRoundingUp(image.width, side), DivideRoundingUp(image.height, side)};
}

// The face's rectangle, longer by a quarter of its height at forehead and chin, then smaller by
// 1 / `trimDivisor` of its height all round. Not clipped.
Rect SkinBoxOf(const BeautifierFace& face, int trimDivisor);

inline constexpr int kExpandedFaceTrim = 9;

// The skin box that is trimmed by a ninth, inside the image and with even values.
Rect ExpandFaceRect(const BeautifierFace& face, Size image);

// The face's rectangle with forehead and chin, moved toward the cheek that a turned head shows.
// It is cut at the image's border and aligned to the format's chroma.
Rect HeadRectOf(const BeautifierFace& face, Size image, ImageFormat format);

// The upright box round where the mouth is expected: inside the image and of even size, which is 0
// for a face without eye boxes.
Rect MouthRectFromEyes(const BeautifierFace& face, Size image);

// Whether a box inside `outer` touches none of its sides.
constexpr bool IsEnclosedBy(const Rect& box, const Rect& outer) {
  return box.x > outer.x && box.y > outer.y && Right(box) < Right(outer) &&
         Bottom(box) < Bottom(outer);
}

// target (i, j) = the luma at step * (i, j). All those pixels lie inside the image.
void ExtractLumaRegion(const EngineImage& image, int step, GrayView target);

// One component of a rectangle, decimated to `size` and box-filtered.
Status ExtractBlurredChannel(Heap& heap, const EngineImage& image, Component component,
                             const Rect& rect, Size size, int window, GrayImage& blurred);

// Maps the plane's range onto 0..top. A flat plane becomes 0.
void StretchGrayPlane(GrayView plane, int top);

// target = combine(target, other), sample by sample. The planes have one size.
template <typename Combine>
void CombinePlanes(GrayView target, ConstGrayView other, Combine combine) {
  for (int y = 0; y < target.height; ++y) {
    std::ranges::transform(target.span(y), other.span(y), target.row(y), combine);
  }
}

// plane = plane * weights / 256.
inline void WeightPlane(GrayView plane, ConstGrayView weights) {
  CombinePlanes(plane, weights, [](uint8_t value, uint8_t weight) { return value * weight >> 8; });
}

}  // namespace mirel
