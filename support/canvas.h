// Moving pictures about and drawing on them: for made-up test scenes, overlays and contact sheets.
#pragma once

#include <cmath>
#include <span>

#include "mirel/types.h"
#include "support/picture.h"

namespace mirel::support {

// (0, 0) is the centre of the top-left pixel.
struct Vec2 {
  double x = 0;
  double y = 0;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, double factor) { return {a.x * factor, a.y * factor}; }
};

inline double Length(Vec2 v) { return std::hypot(v.x, v.y); }
inline Vec2 ToVec2(Point point) { return {1.0 * point.x, 1.0 * point.y}; }
inline Point Round(Vec2 v) {
  return {static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y))};
}

// Scales and turns clockwise about `from`, which lands on `to`.
struct Similarity {
  Vec2 from;
  Vec2 to;
  double scale = 1;
  double degrees = 0;

  Vec2 operator()(Vec2 point) const;
  Similarity Inverse() const { return {to, from, 1 / scale, -degrees}; }
};

// Bilinear, averaging where it shrinks. Beyond the source its edge pixels repeat.
Picture Warp(const Picture& source, const Similarity& map, int width, int height);

Picture Scale(const Picture& source, double factor);
Picture Crop(const Picture& source, const Rect& rect);
void Paste(const Picture& source, Point corner, Picture& target);

// A grid, row by row, of cells as large as the largest picture.
Picture ContactSheet(std::span<const Picture> pictures, int columns);

inline constexpr Rgba kRed = {255, 40, 40};
inline constexpr Rgba kGreen = {0, 255, 0};
inline constexpr Rgba kYellow = {255, 230, 0};
inline constexpr Rgba kCyan = {0, 230, 255};

// All of these are clipped to the picture.
void DrawDot(Picture& picture, Vec2 centre, double radius, Rgba colour);
void DrawLine(Picture& picture, Vec2 from, Vec2 to, Rgba colour, double thickness = 1);
void DrawCircle(Picture& picture, Vec2 centre, double radius, Rgba colour);
void DrawBox(Picture& picture, const Rect& box, Rgba colour, double thickness = 1);

}  // namespace mirel::support
