// Points, sizes and rectangles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/fixed_point.h"
#include "mirel/types.h"

// Beside the C records that they serve, where argument-dependent lookup finds them.
constexpr bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace mirel {

struct Size {
  int32_t width = 0;
  int32_t height = 0;

  friend constexpr bool operator==(Size, Size) = default;
};

constexpr bool IsEmpty(Size size) { return size.width <= 0 || size.height <= 0; }
constexpr int64_t Area(Size size) { return int64_t{size.width} * size.height; }
constexpr Rect Bounds(Size size) { return {0, 0, size.width, size.height}; }

// Shrunk, if need be, so that the longer side is `side`.
constexpr Size FitInto(int side, Size size) {
  const int longer = std::max(size.width, size.height);
  const int fitted = std::min(longer, side);
  return {size.width * fitted / longer, size.height * fitted / longer};
}

constexpr Point Origin(const Rect& rect) { return {rect.x, rect.y}; }
constexpr Size SizeOf(const Rect& rect) { return {rect.width, rect.height}; }
constexpr bool IsEmpty(const Rect& rect) { return IsEmpty(SizeOf(rect)); }
constexpr int64_t Area(const Rect& rect) { return Area(SizeOf(rect)); }

// One past the last column and row.
constexpr int Right(const Rect& rect) { return rect.x + rect.width; }
constexpr int Bottom(const Rect& rect) { return rect.y + rect.height; }

constexpr Point Centre(const Rect& rect) {
  return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// `right` and `bottom` lie outside the rectangle.
constexpr Rect RectFromEdges(int left, int top, int right, int bottom) {
  return {left, top, right - left, bottom - top};
}

constexpr Rect Translate(const Rect& rect, Point offset) {
  return {rect.x + offset.x, rect.y + offset.y, rect.width, rect.height};
}

constexpr bool Contains(const Rect& rect, Point point) {
  return point.x >= rect.x && point.y >= rect.y && point.x < Right(rect) && point.y < Bottom(rect);
}

// Whether the rectangles overlap or share an edge or a corner.
constexpr bool Touches(const Rect& a, const Rect& b) {
  return std::max(a.x, b.x) <= std::min(Right(a), Right(b)) &&
         std::max(a.y, b.y) <= std::min(Bottom(a), Bottom(b));
}

// The common part, or an all-zero rectangle. Safe for any values.
Rect Intersect(const Rect& a, const Rect& b);

// The smallest rectangle round both.
Rect Union(const Rect& a, const Rect& b);

// The smallest rectangle that contains every one of at least one point.
Rect BoundingBox(std::span<const Point> points);

// Rounded down. Safe for any values.
int32_t Distance(Point a, Point b);

// Whether the rectangle is not empty and lies wholly inside an image of this size.
constexpr bool IsRectInside(const Rect& rect, Size image) {
  return rect.x >= 0 && rect.y >= 0 && !IsEmpty(rect) && rect.width <= image.width - rect.x &&
         rect.height <= image.height - rect.y;
}

// Moves the corner into the image, then cuts the size to what is left. Unlike Intersect, a
// rectangle that starts left of or above the image keeps its size.
Rect ClipRectToImage(const Rect& rect, Size image);

// Factors for x and for y; 1024 stands for 1.
struct ScaleFactors {
  int32_t x = kOneQ10;
  int32_t y = kOneQ10;
};

// What takes coordinates of one image to those of another of the same scene.
constexpr ScaleFactors ScaleBetween(Size from, Size to) {
  return {RatioQ10(to.width, from.width), RatioQ10(to.height, from.height)};
}

constexpr Point ScalePointQ10(Point point, ScaleFactors scale) {
  return {ScaleQ10(point.x, scale.x), ScaleQ10(point.y, scale.y)};
}

// Each of the four values is rounded on its own.
constexpr Rect ScaleRectQ10(const Rect& rect, ScaleFactors scale) {
  return {ScaleQ10(rect.x, scale.x), ScaleQ10(rect.y, scale.y), ScaleQ10(rect.width, scale.x),
          ScaleQ10(rect.height, scale.y)};
}

}  // namespace mirel
