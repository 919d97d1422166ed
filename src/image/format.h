// What a format code says about the bytes of an image, and rectangles that respect its chroma.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "mirel/types.h"

namespace mirel {

enum class FormatFamily { kYuv444 = 1, kYuv422 = 2, kYuv420 = 3, kGray = 4, kRgb = 5 };

constexpr FormatFamily FamilyOf(ImageFormat format) { return FormatFamily(format >> 28); }
constexpr int PlaneCount(ImageFormat format) { return static_cast<int>((format >> 20) & 3) + 1; }

// 1 where two columns, or two rows, share a chroma sample.
constexpr int ChromaShiftX(ImageFormat format) {
  return FamilyOf(format) == FormatFamily::kYuv422 || FamilyOf(format) == FormatFamily::kYuv420;
}
constexpr int ChromaShiftY(ImageFormat format) { return FamilyOf(format) == FormatFamily::kYuv420; }

constexpr bool IsPacked422(ImageFormat format) {
  return format == FORMAT_YUYV || format == FORMAT_UYVY || format == FORMAT_YVYU;
}

// The step from one pixel to the next in plane 0; 0 for an unknown code.
int BytesPerPixel(ImageFormat format);

// Whether images of this format can be allocated, copied and resized.
bool IsAllocatable(ImageFormat format);

// The bytes of a row that hold samples, and the number of rows, of one plane of an image.
Size PlaneExtent(ImageFormat format, Size image, int plane);

// Clears bit 0 of x and width, and of y and height, where the format subsamples that direction.
constexpr Rect AlignRectToChroma(const Rect& rect, ImageFormat format) {
  const int maskX = ~ChromaShiftX(format);
  const int maskY = ~ChromaShiftY(format);
  return {rect.x & maskX, rect.y & maskY, rect.width & maskX, rect.height & maskY};
}

// How far each edge moves; negative `top` and `left` move outward.
struct EdgeDeltas {
  int top;
  int left;
  int bottom;
  int right;
};

// Moves the edges, limits the result to the image and aligns it. A top or left edge that stops at
// the border does not shorten the rectangle, which then reaches further on the other side.
Rect GrowRectForFormat(const Rect& rect, EdgeDeltas deltas, Size image, ImageFormat format);

// The same, with all four values even.
inline Rect GrowRectEven(const Rect& rect, EdgeDeltas deltas, Size image) {
  return GrowRectForFormat(rect, deltas, image, FORMAT_YUV420P);
}

// Inside the group of two pixels that holds column x: the offset of U for an even x and of V for
// an odd one. For FORMAT_YUYV, FORMAT_UYVY and FORMAT_NV12; 0 for the others.
int ChromaOffsetSameParity(int x, ImageFormat format);

// The offset of the group's other chroma byte.
inline int ChromaOffsetOtherParity(int x, ImageFormat format) {
  return ChromaOffsetSameParity(x ^ 1, format);
}

}  // namespace mirel
