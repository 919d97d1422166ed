/*
 * Resamples, pastes and marks pictures. Warp walks over the target and looks up each pixel in the
 * source, and Scale is a warp without rotation. Crop and ContactSheet rely on Paste, which copies
 * only where both pictures overlap. Lines, circles and boxes are rows of dots, and a dot is
 * clipped to the picture, so shapes may overhang it.
 */
#include "support/canvas.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace mirel::support {
namespace {

using ColourSum = std::array<float, 3>;

// Whole coordinates are pixel centres: x = 2.25 takes 0.75 of column 2 and 0.25 of column 3.
// Positions outside repeat the edge pixels, so the source must not be empty. Alpha is not summed.
void AddBilinear(const Picture& source, Vec2 position, ColourSum& sum) {
  const double x = std::clamp(position.x, 0.0, source.width - 1.0);
  const double y = std::clamp(position.y, 0.0, source.height - 1.0);
  const int left = static_cast<int>(x);
  const int top = static_cast<int>(y);
  const int right = std::min(left + 1, source.width - 1);
  const int bottom = std::min(top + 1, source.height - 1);
  const float across = static_cast<float>(x - left);
  const float down = static_cast<float>(y - top);
  const auto add = [&](Rgba pixel, float weight) {
    sum = {sum[0] + weight * pixel.r, sum[1] + weight * pixel.g, sum[2] + weight * pixel.b};
  };
  add(source.at(left, top), (1 - across) * (1 - down));
  add(source.at(right, top), across * (1 - down));
  add(source.at(left, bottom), (1 - across) * down);
  add(source.at(right, bottom), across * down);
}

}  // namespace

// Turns and scales about `from`, which itself lands on `to`. Positive degrees turn the x axis
// towards the y axis.
Vec2 Similarity::operator()(Vec2 point) const {
  const double cosine = scale * std::cos(degrees * std::numbers::pi / 180);
  const double sine = scale * std::sin(degrees * std::numbers::pi / 180);
  const Vec2 offset = point - from;
  return to + Vec2{cosine * offset.x - sine * offset.y, sine * offset.x + cosine * offset.y};
}

Picture Warp(const Picture& source, const Similarity& map, int width, int height) {
  const Similarity back = map.Inverse();
  // Shrinking to a quarter gives 4 taps each way, 16 samples a pixel, so that no source detail is
  // skipped; enlarging needs just one.
  const int taps = std::max(1, static_cast<int>(std::lround(back.scale)));
  const Vec2 across = (back({1, 0}) - back({0, 0})) * (1.0 / taps);
  const Vec2 down = {-across.y, across.x};
  // Centres the taps on the target pixel: with 4 they lie 1.5 and 0.5 steps to either side of its
  // middle.
  const Vec2 first = back({0, 0}) - (across + down) * ((taps - 1) / 2.0);
  const auto mean = [&](float sum) { return static_cast<uint8_t>(sum / (taps * taps) + 0.5f); };

  Picture result(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ColourSum sum = {};
      for (int row = y * taps; row < (y + 1) * taps; ++row) {
        for (int column = x * taps; column < (x + 1) * taps; ++column) {
          AddBilinear(source, first + across * column + down * row, sum);
        }
      }
      result.at(x, y) = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
  }
  return result;
}

Picture Scale(const Picture& source, double factor) {
  const Point size = Round(ToVec2({source.width, source.height}) * factor);
  // With pixel centres at whole coordinates, the picture's outer corner is at -0.5, and that is
  // the point to hold still. At factor 0.5, target pixel 0 then samples around 0.5, midway between
  // source pixels 0 and 1.
  return Warp(source, {{-0.5, -0.5}, {-0.5, -0.5}, factor}, size.x, size.y);
}

// Parts of the rectangle outside the source keep the value that a new Picture has.
Picture Crop(const Picture& source, const Rect& rect) {
  Picture result(rect.width, rect.height);
  Paste(source, {-rect.x, -rect.y}, result);
  return result;
}

void Paste(const Picture& source, Point corner, Picture& target) {
  for (int y = std::max(0, corner.y); y < std::min(target.height, corner.y + source.height); ++y) {
    for (int x = std::max(0, corner.x); x < std::min(target.width, corner.x + source.width); ++x) {
      target.at(x, y) = source.at(x - corner.x, y - corner.y);
    }
  }
}

// Needs at least one picture and one column. Cells take the largest width and height, filled row
// by row: 5 pictures in 2 columns make 3 rows.
Picture ContactSheet(std::span<const Picture> pictures, int columns) {
  const int count = static_cast<int>(pictures.size());
  const int width = std::ranges::max(pictures, {}, &Picture::width).width;
  const int height = std::ranges::max(pictures, {}, &Picture::height).height;
  Picture sheet(columns * width, (count + columns - 1) / columns * height);
  for (int i = 0; i < count; ++i) {
    Paste(pictures[i], {i % columns * width, i / columns * height}, sheet);
  }
  return sheet;
}

// A radius below 1 marks the single pixel nearest the centre.
void DrawDot(Picture& picture, Vec2 centre, double radius, Rgba colour) {
  const Point middle = Round(centre);
  const int reach = static_cast<int>(radius);
  for (int y = std::max(0, middle.y - reach); y <= middle.y + reach && y < picture.height; ++y) {
    for (int x = std::max(0, middle.x - reach); x <= middle.x + reach && x < picture.width; ++x) {
      if (std::hypot(x - middle.x, y - middle.y) <= radius) picture.at(x, y) = colour;
    }
  }
}

void DrawLine(Picture& picture, Vec2 from, Vec2 to, Rgba colour, double thickness) {
  // The added 1 keeps dots less than a pixel apart and avoids a division by zero when both ends
  // coincide.
  const int steps = static_cast<int>(Length(to - from)) + 1;
  for (int i = 0; i <= steps; ++i) {
    DrawDot(picture, from + (to - from) * (1.0 * i / steps), thickness / 2, colour);
  }
}

void DrawCircle(Picture& picture, Vec2 centre, double radius, Rgba colour) {
  // Neighbouring dots are radius / (radius + 1) apart along the arc, under one pixel: 0.9 for a
  // radius of 9.
  for (double angle = 0; angle < 2 * std::numbers::pi; angle += 1 / (radius + 1)) {
    DrawDot(picture, centre + Vec2{std::cos(angle), std::sin(angle)} * radius, 0, colour);
  }
}

void DrawBox(Picture& picture, const Rect& box, Rgba colour, double thickness) {
  const Vec2 first = ToVec2({box.x, box.y});
  // The last column and row belong to the box: x = 10 with width 5 ends at 14.
  const Vec2 last = ToVec2({box.x + box.width - 1, box.y + box.height - 1});
  for (const Vec2 corner : {Vec2{last.x, first.y}, Vec2{first.x, last.y}}) {
    DrawLine(picture, first, corner, colour, thickness);
    DrawLine(picture, corner, last, colour, thickness);
  }
}

}  // namespace mirel::support
