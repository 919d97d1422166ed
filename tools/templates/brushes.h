// What templates are drawn with. A drawing gives an opacity for every point of the plane, and all
// its edges are soft, so it is anti-aliased wherever it is sampled.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "support/canvas.h"

namespace mirel::templates {

using support::Vec2;

// Opacity in 0..1.
using Drawing = std::function<double(Vec2)>;

// Straight lines from point to point.
using Path = std::vector<Vec2>;

// 0 up to `from`, 1 from `to` on, and an S between them. `to` may be the smaller.
double SmoothStep(double from, double to, double value);

// Linear between values that stand evenly over 0..1.
double Interpolate(std::span<const double> values, double t);

// The unit vector at this angle, counter-clockwise on screen from the x axis.
Vec2 Heading(double degrees);

// A fine path along the Catmull-Rom spline through the points.
Path SmoothPath(const Path& through);

// An arc of a circle that leaves `start` at one heading and ends at another.
Path Arc(Vec2 start, double length, double fromDegrees, double toDegrees);

// The point at a share of the path's length.
Vec2 PointAlong(const Path& path, double share);

// To the closed outline; negative inside it.
double SignedDistance(const Path& outline, Vec2 point);

// The inside of a closed outline, whose edge fades over `feather` to either side.
Drawing Fill(Path outline, double feather);

// A line whose width runs through `widths` along the path. Where it is thinner than its feather it
// grows fainter instead of narrower, as a hair does in a photograph.
Drawing Stroke(Path path, std::vector<double> widths, double feather);

struct Dab {
  Vec2 centre;
  double reach;  // Nothing is left at this distance, and half at 0.45 of it.
  double opacity;
};

// The trace of an airbrush that moves smoothly through the dabs.
Drawing Airbrush(const std::vector<Dab>& dabs);

Drawing Faded(Drawing drawing, double opacity);

// One over the other.
Drawing Layered(std::vector<Drawing> drawings);

}  // namespace mirel::templates
