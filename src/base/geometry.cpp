#include "base/geometry.h"

#include <cstdlib>

namespace mirel {

Rect Intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int64_t width = std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - left;
  const int64_t height = std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - top;
  if (width <= 0 || height <= 0) return {};
  return {left, top, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

Rect Union(const Rect& a, const Rect& b) {
  return RectFromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(Right(a), Right(b)),
                       std::max(Bottom(a), Bottom(b)));
}

Rect BoundingBox(std::span<const Point> points) {
  Rect box = {points[0].x, points[0].y, 1, 1};
  for (const Point point : points) box = Union(box, {point.x, point.y, 1, 1});
  return box;
}

int32_t Distance(Point a, Point b) {
  const uint64_t dx = SaturateToInt32(std::abs(int64_t{a.x} - b.x));
  const uint64_t dy = SaturateToInt32(std::abs(int64_t{a.y} - b.y));
  return SaturateToInt32(IntegerSqrt64(dx * dx + dy * dy));
}

Rect ClipRectToImage(const Rect& rect, Size image) {
  const int x = std::max(0, std::min(rect.x, image.width - 1));
  const int y = std::max(0, std::min(rect.y, image.height - 1));
  return {x, y, std::max(0, std::min(rect.width, image.width - x)),
          std::max(0, std::min(rect.height, image.height - y))};
}

}  // namespace mirel
