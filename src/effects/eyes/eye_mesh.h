// The triangle meshes that carry a make-up template onto an eye.
//
//   top row      o---o---o---o---o      Every vertex is a point of a face's point array, and a
//                |     o--o--o   |      template has an array of its own with the same indexes.
//   outer point  o   O         O |      Only the corners (O) are landmarks; eye_geometry.h derives
//                |     o--o--o   |      the samples of the lids and the grid round them.
//   bottom row   o---o---o---o---o
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "state/face_points.h"

namespace mirel {

using PointArray = std::array<Point, FACE_POINT_COUNT>;

// Three vertex numbers.
using Triangle = std::array<uint8_t, 3>;

inline constexpr int kMaxMeshTriangles = 42;

// How far the grid reaches beyond the eye's corners, for an eye that is `eyeWidth` wide.
struct GridMargins {
  int eyeWidth;
  int outward;
  int inward;
  int above;
  int below;
};

// Where a template has the six landmarks of its eye.
struct EyeAnchors {
  Point leftCorner;
  Point upperLid[2];
  Point rightCorner;
  Point lowerLid[2];
};

struct EyeMesh {
  EyePoints eye;
  bool mirrored;  // The second eye, whose outer corner is on the right.
  int lidSamples;
  GridMargins margins;
  EyeAnchors anchors;

  // The point of each vertex: top row, outer point, left corner, upper lid, right corner, lower
  // lid, bottom row.
  std::span<const uint8_t> vertexPoints;
  std::span<const Triangle> triangles;

  // The derived points. All run from left to right.
  constexpr PointRange upperLid() const { return {mirrored ? 150 : 100, lidSamples}; }
  constexpr PointRange lowerLid() const { return {upperLid().end(), lidSamples}; }
  constexpr PointRange topRow() const { return {lowerLid().end(), lidSamples + 2}; }
  constexpr int outerPoint() const { return topRow().end(); }
  constexpr PointRange bottomRow() const { return {outerPoint() + 1, lidSamples + 2}; }
};

// For the first eye and for the second.
using EyeMeshPair = std::array<EyeMesh, 2>;

extern const EyeMeshPair kEyeshadowMeshes;  // 19 vertices, for templates of 150 x 102.
extern const EyeMeshPair kLineMeshes;       // 31 vertices, for liners and lashes of 415 x 310.

}  // namespace mirel
