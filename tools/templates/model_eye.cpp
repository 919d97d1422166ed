#include "tools/templates/model_eye.h"

#include <algorithm>
#include <optional>

#include "effects/eyes/eye_geometry.h"

namespace mirel::templates {
namespace {

using support::ToVec2;

// The mean landmarks of hand-marked frontal faces, from the outer corner to the inner one.
const Path kUpperLandmarks = {{0, 0}, {0.27, -0.206}, {0.73, -0.179}, {1, 0}};
const Path kLowerLandmarks = {{0, 0}, {0.27, 0.117}, {0.73, 0.055}, {1, 0}};

// The library's geometry is in whole pixels, so it is given a large eye.
constexpr double kPixelsPerEye = 4000;

// `side` is 1 for the left of the lid's direction on screen, -1 for its right.
Vec2 BesideLid(const Path& landmarks, double share, double side, double away) {
  constexpr double kTangentSpan = 0.1;
  const Path lid = SmoothPath(landmarks);
  const Vec2 tangent = PointAlong(lid, std::min(share + kTangentSpan, 1.0)) -
                       PointAlong(lid, std::max(share - kTangentSpan, 0.0));
  return PointAlong(lid, share) + Vec2{tangent.y, -tangent.x} * (side * away / Length(tangent));
}

Path EyeOpening() {
  Path outline = SmoothPath(kUpperLandmarks);
  const Path lower = SmoothPath(kLowerLandmarks);
  outline.insert(outline.end(), lower.rbegin(), lower.rend());
  return outline;
}

PointArray MeshOnModel(const EyeMesh& mesh) {
  PointArray points = {};
  const auto place = [&](int index, Vec2 at) { points[index] = Round(at * kPixelsPerEye); };
  place(mesh.eye.leftCorner, kUpperLandmarks.front());
  place(mesh.eye.rightCorner, kUpperLandmarks.back());
  for (int i = 0; i < 2; ++i) {
    place(mesh.eye.upperLid[i], kUpperLandmarks[i + 1]);
    place(mesh.eye.lowerLid[i], kLowerLandmarks[i + 1]);
  }
  ComputeEyeMakeupGeometry(mesh, points.data());
  return points;
}

double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// From the mesh at `from` to the mesh at `to`; nothing for a point outside it.
std::optional<Vec2> Carry(Vec2 point, const EyeMesh& mesh, const PointArray& from,
                          const PointArray& to) {
  constexpr double kOnTheEdge = -1e-9;
  for (const Triangle& triangle : mesh.triangles) {
    const auto corner = [&](const PointArray& points, int i) {
      return ToVec2(points[mesh.vertexPoints[triangle[i]]]);
    };
    const Vec2 a = corner(from, 0) - point;
    const Vec2 b = corner(from, 1) - point;
    const Vec2 c = corner(from, 2) - point;
    const double area = Cross(b - a, c - a);
    const double weights[] = {Cross(b, c) / area, Cross(c, a) / area, Cross(a, b) / area};
    if (area == 0 || std::ranges::min(weights) < kOnTheEdge) continue;
    return corner(to, 0) * weights[0] + corner(to, 1) * weights[1] + corner(to, 2) * weights[2];
  }
  return std::nullopt;
}

}  // namespace

Vec2 AboveUpperLid(double share, double away) { return BesideLid(kUpperLandmarks, share, 1, away); }

Vec2 BelowLowerLid(double share, double away) {
  return BesideLid(kLowerLandmarks, share, -1, away);
}

Drawing OnTemplate(Drawing onEye, double feather, const EyeMesh& mesh, Size size) {
  return [=, opening = EyeOpening(), onTemplate = BuildEyeTemplateGrid(mesh, size),
          onModel = MeshOnModel(mesh)](Vec2 pixel) {
    const std::optional<Vec2> carried = Carry(pixel, mesh, onTemplate, onModel);
    if (!carried) return 0.0;
    const Vec2 point = *carried * (1 / kPixelsPerEye);
    return SmoothStep(0, feather, SignedDistance(opening, point)) * onEye(point);
  };
}

}  // namespace mirel::templates
