// Places on a labelled face, for checking where an effect changed a photograph.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel::test {

// Whether the pixel lies inside the polygon through the places.
inline bool IsInside(std::span<const support::Vec2> outline, Point pixel) {
  bool inside = false;
  support::Vec2 a = outline.back();
  for (const support::Vec2 b : outline) {
    inside ^= (a.y > pixel.y) != (b.y > pixel.y) &&
              pixel.x < a.x + (pixel.y - a.y) * (b.x - a.x) / (b.y - a.y);
    a = b;
  }
  return inside;
}

// The labelled points with these indexes.
inline std::vector<support::Vec2> PlacesOf(const support::LabelledFace& face,
                                           std::span<const int> indexes) {
  std::vector<support::Vec2> places;
  for (const int index : indexes) places.push_back(face.points[index]);
  return places;
}

// Round the places, with a margin in eye distances.
inline Rect BoxRound(const support::LabelledFace& face, std::span<const support::Vec2> places,
                     double margin) {
  std::vector<Point> points;
  for (const support::Vec2 place : places) points.push_back(support::Round(place));
  const Rect box = BoundingBox(points);
  const int pixels = static_cast<int>(margin * face.EyeDistance());
  return {box.x - pixels, box.y - pixels, box.width + 2 * pixels, box.height + 2 * pixels};
}

// The pixels of a box that lie inside the polygon.
inline std::vector<Point> PixelsInside(std::span<const support::Vec2> outline, const Rect& box) {
  std::vector<Point> pixels;
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      if (IsInside(outline, {x, y})) pixels.push_back({x, y});
    }
  }
  return pixels;
}

template <typename Value>
double MeanOver(std::span<const Point> zone, Value valueAt) {
  double sum = 0;
  for (const Point pixel : zone) sum += valueAt(pixel);
  return sum / zone.size();
}

// Of component 0, 1 or 2 (Y, U or V).
inline double MeanSample(const support::Frame& frame, int component, std::span<const Point> zone) {
  return MeanOver(zone, [&](Point at) { return frame.sample(component, at.x, at.y); });
}

// V, the component that red raises.
inline constexpr int kRedness = 2;

inline double MeanRedness(const support::Frame& frame, std::span<const Point> zone) {
  return MeanSample(frame, kRedness, zone);
}

inline double MeanLuma(const support::Frame& frame, std::span<const Point> zone) {
  return MeanSample(frame, 0, zone);
}

// The mean luma difference between diagonal neighbours: the zone's fine detail.
inline double MeanDetail(const support::Frame& frame, std::span<const Point> zone) {
  return MeanOver(zone, [&](Point at) {
    return std::abs(frame.luma(at.x, at.y) - frame.luma(at.x + 1, at.y + 1));
  });
}

// Whether the frames differ in luma alone.
inline bool ChromaAlike(const support::Frame& a, const support::Frame& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.sample(1, x, y) != b.sample(1, x, y) || a.sample(2, x, y) != b.sample(2, x, y)) {
        return false;
      }
    }
  }
  return true;
}

// The face alone, scaled and turned clockwise, which is quicker to work on than the photograph.
inline support::LabelledPicture CloseUp(const support::LabelledPicture& photograph, double scale,
                                        double degrees) {
  const support::LabelledFace& face = photograph.faces[0];
  const int side = static_cast<int>(1.6 * face.side * scale);
  const support::Similarity map = {face.centre, {side / 2.0, side / 2.0}, scale, degrees};
  return {support::Warp(photograph.picture, map, side, side), {face.Transformed(map)}};
}

// Runs check(close-up, format) on close-ups of the studio faces at each of the turns that effects
// must survive, in every format the beautifier takes; slow builds take one case in ten.
template <typename Check>
void ForEachTurnAndFormat(std::initializer_list<const char*> studioNames, Check check) {
  int turn = 0;
  for (const char* name : studioNames) {
    const support::LabelledPicture photograph = support::LoadStudio(name);
    for (const double degrees : {0, 30, -30, 90, -90}) {
      const support::LabelledPicture source = CloseUp(photograph, 0.6, degrees);
      for (const ImageFormat format : support::kBeautifierFormats) {
        if (kSlowBuild && turn++ % 10 != 0) continue;
        SCOPED_TRACE(testing::Message()
                     << name << ", " << degrees << ", " << support::FormatName(format));
        check(source, format);
      }
    }
  }
}

}  // namespace mirel::test
