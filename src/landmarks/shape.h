// The 62 points of a face, and the groups that they fall into.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "landmarks/landmarks.h"

namespace mirel::landmarks {

// In Q10 pixels of an image or of a patch, unless it says otherwise.
using Shape = std::array<Point, kPointCount>;

// Consecutive points.
struct PointGroup {
  int first;
  int count;

  constexpr bool Has(int point) const { return point >= first && point < first + count; }

  template <typename Points>
  constexpr auto In(Points& points) const {
    return std::span(points).subspan(first, count);
  }
};

inline constexpr PointGroup kWholeFace = {0, kPointCount};
inline constexpr PointGroup kFirstBrow = {0, 6};
inline constexpr PointGroup kSecondBrow = {6, 6};
inline constexpr PointGroup kFirstEye = {12, 6};
inline constexpr PointGroup kSecondEye = {18, 6};
inline constexpr PointGroup kEyes = {12, 12};
inline constexpr PointGroup kNose = {24, 8};
inline constexpr PointGroup kOuterLips = {32, 12};
inline constexpr PointGroup kMouth = {32, 15};
inline constexpr PointGroup kJaw = {47, 15};

inline constexpr int kNoseBridge = 24;
inline constexpr int kNoseMiddle = 25;
inline constexpr int kNoseTip = 26;

// A fit that runs away stops at this Q10 coordinate, far outside any image, so that sums and
// differences of a few points always fit 32 bits.
inline constexpr int32_t kMaxCoordinate = 1 << 27;

constexpr Point BoundedPoint(int64_t x, int64_t y) {
  return {static_cast<int32_t>(std::clamp<int64_t>(x, -kMaxCoordinate, kMaxCoordinate)),
          static_cast<int32_t>(std::clamp<int64_t>(y, -kMaxCoordinate, kMaxCoordinate))};
}

// Rounded toward zero.
constexpr Point Centroid(std::span<const Point> points) {
  int64_t x = 0;
  int64_t y = 0;
  for (const Point point : points) {
    x += point.x;
    y += point.y;
  }
  const auto count = static_cast<int64_t>(points.size());
  return {static_cast<int32_t>(x / count), static_cast<int32_t>(y / count)};
}

// Rounded down.
constexpr Point Midpoint(Point a, Point b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

constexpr Point RoundToPixel(Point point) {
  return {RoundShift<10>(point.x), RoundShift<10>(point.y)};
}

constexpr void Translate(std::span<Point> points, int64_t dx, int64_t dy) {
  for (Point& point : points) point = BoundedPoint(point.x + dx, point.y + dy);
}

}  // namespace mirel::landmarks
