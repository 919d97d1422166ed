/*
 * Builds drawings as closures that compute an opacity afresh for each point asked. SmoothPath and
 * Arc make the paths, NearestOn and SignedDistance measure a point against them, and SmoothStep
 * turns the distance into a soft edge. The closures own copies of their paths and inner drawings,
 * so they may outlive the caller's. Each query of a fill or stroke walks its whole path.
 */
#include "tools/templates/brushes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace mirel::templates {
namespace {

constexpr int kStepsPerCurve = 16;

double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

struct Nearest {
  double distance = std::numeric_limits<double>::infinity();
  double share = 0;  // Of the path's steps.
};

Nearest NearestOn(const Path& path, Vec2 point) {
  Nearest nearest;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const Vec2 step = path[i + 1] - path[i];
    // Repeated points would divide by zero. A path without any real step leaves the distance
    // infinite.
    if (Dot(step, step) == 0) continue;
    const double t = std::clamp(Dot(point - path[i], step) / Dot(step, step), 0.0, 1.0);
    const Vec2 offset = point - path[i] - step * t;
    const double distance = std::sqrt(Dot(offset, offset));
    // The share counts steps, not length: halfway along the second of four steps is 1.5 / 4 =
    // 0.375.
    if (distance < nearest.distance) nearest = {distance, (i + t) / (path.size() - 1)};
  }
  return nearest;
}

// Counts the edges crossed to the right of the point; an odd number means inside. Starting from
// the last point closes the outline, which must not be empty.
bool Encloses(const Path& outline, Vec2 point) {
  bool inside = false;
  Vec2 from = outline.back();
  for (const Vec2 to : outline) {
    // One strict and one inclusive side count a shared corner once, and rule out level edges
    // before the division.
    if ((from.y > point.y) != (to.y > point.y) &&
        point.x < std::lerp(from.x, to.x, (point.y - from.y) / (to.y - from.y))) {
      inside = !inside;
    }
    from = to;
  }
  return inside;
}

}  // namespace

double SmoothStep(double from, double to, double value) {
  // Swapped bounds flip both signs: from 0.02 to -0.02, a value of -0.01 gives t = 0.75. Equal
  // bounds would divide by zero.
  const double t = std::clamp((value - from) / (to - from), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double Interpolate(std::span<const double> values, double t) {
  const double position = std::clamp(t, 0.0, 1.0) * (values.size() - 1);
  const auto index = static_cast<size_t>(position);
  // At t = 1 the index is already the last, so its neighbour is capped.
  return std::lerp(values[index], values[std::min(index + 1, values.size() - 1)], position - index);
}

Vec2 Heading(double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  // Screen y grows downward, so 90 degrees gives (0, -1).
  return {std::cos(radians), -std::sin(radians)};
}

Path SmoothPath(const Path& through) {
  const int last = static_cast<int>(through.size()) - 1;
  // Repeats the end points, which have no outer neighbour to take a tangent from.
  const auto at = [&](int i) { return through[std::clamp(i, 0, last)]; };
  Path path;
  for (int i = 0; i < last; ++i) {
    const Vec2 leaving = (at(i + 1) - at(i - 1)) * 0.5;
    const Vec2 arriving = (at(i + 2) - at(i)) * 0.5;
    // Stops short of t = 1, where the next curve starts; three points give 2 * 16 + 1 = 33.
    for (int step = 0; step < kStepsPerCurve; ++step) {
      const double t = 1.0 * step / kStepsPerCurve;
      path.push_back(at(i) + (at(i + 1) - at(i)) * SmoothStep(0, 1, t) +
                     (leaving * (1 - t) - arriving * t) * (t * (1 - t)));
    }
  }
  path.push_back(through.back());
  return path;
}

Path Arc(Vec2 start, double length, double fromDegrees, double toDegrees) {
  const int steps = 8 + static_cast<int>(std::abs(toDegrees - fromDegrees) / 8);
  Path path = {start};
  for (int step = 0; step < steps; ++step) {
    // Headings are taken mid-step, which keeps the chords symmetric and lets a full turn close.
    const double degrees = std::lerp(fromDegrees, toDegrees, (step + 0.5) / steps);
    path.push_back(path.back() + Heading(degrees) * (length / steps));
  }
  return path;
}

Vec2 PointAlong(const Path& path, double share) {
  double left = 0;
  for (size_t i = 1; i < path.size(); ++i) left += share * Length(path[i] - path[i - 1]);
  for (size_t i = 1; i < path.size(); ++i) {
    const Vec2 step = path[i] - path[i - 1];
    // The strict comparison also passes over steps of zero length.
    if (left < Length(step)) return path[i - 1] + step * (left / Length(step));
    left -= Length(step);
  }
  return path.back();
}

double SignedDistance(const Path& outline, Vec2 point) {
  // The path is open, so the closing edge is measured separately.
  const double distance = std::min(NearestOn(outline, point).distance,
                                   NearestOn({outline.back(), outline.front()}, point).distance);
  return Encloses(outline, point) ? -distance : distance;
}

Drawing Fill(Path outline, double feather) {
  return [=](Vec2 point) { return SmoothStep(feather, -feather, SignedDistance(outline, point)); };
}

Drawing Stroke(Path path, std::vector<double> widths, double feather) {
  return [=](Vec2 point) {
    const auto [distance, share] = NearestOn(path, point);
    const double half = Interpolate(widths, share) / 2;
    // The difference of two edges. At the centre, a half width of half the feather gives 0.844 -
    // 0.156 = 0.69, and a width of zero cancels out.
    return SmoothStep(-feather, feather, distance + half) -
           SmoothStep(-feather, feather, distance - half);
  };
}

Drawing Airbrush(const std::vector<Dab>& dabs) {
  // Reach and opacity follow a spline too, so that the trace has no kinks.
  Path centres;
  // Holds reach as x and opacity as y, in step with `centres`, so one index serves both.
  Path settings;
  for (const Dab& dab : dabs) {
    centres.push_back(dab.centre);
    settings.push_back({dab.reach, dab.opacity});
  }
  return [centres = SmoothPath(centres), settings = SmoothPath(settings)](Vec2 point) {
    double strongest = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
      const auto [reach, opacity] = settings[i];
      const Vec2 offset = point - centres[i];
      const double nearness = std::max(1 - Dot(offset, offset) / (reach * reach), 0.0);
      // Takes the strongest sample, since a sum would darken where samples overlap.
      strongest = std::max(strongest, opacity * nearness * nearness * nearness);
    }
    // The spline can overshoot the opacities it passes through.
    return std::min(strongest, 1.0);
  };
}

Drawing Faded(Drawing drawing, double opacity) {
  return [=](Vec2 point) { return opacity * drawing(point); };
}

Drawing Layered(std::vector<Drawing> drawings) {
  return [=](Vec2 point) {
    double clear = 1;
    // Multiplies what stays clear: two layers of 0.5 leave 0.25, hence 0.75, in whichever order.
    for (const Drawing& drawing : drawings) clear *= 1 - drawing(point);
    return 1 - clear;
  };
}

}  // namespace mirel::templates
