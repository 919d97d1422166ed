// Places the vertices of an eye mesh, on a face and on a template.
//
// No point given here lies further than kMaxPointCoordinate from the origin.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "effects/eyes/eye_mesh.h"
#include "state/face_entry.h"

namespace mirel {

// Whether eyeshadow, eyeliner and mascara can be put on this face.
constexpr bool TakesEyeMakeup(const FaceEntry& face) {
  return face.valid && face.landmarksPlausible && HasEyeBoxes(face) && HasLandmarks(face);
}

// Points of the Catmull-Rom spline through `control`, evenly spaced along its chords and without
// the two ends. Writes nothing when the four points coincide.
void SampleSplineEvenly(const std::array<Point, 4>& control, std::span<Point> samples);

// Derives the mesh's lid samples and grid from the eye's landmarks in a face's point array. False,
// with nothing written, when the eye's corners coincide.
bool ComputeEyeMakeupGeometry(const EyeMesh& mesh, Point* points);

// The mesh's points on a template of this size: the grid is the template's border.
PointArray BuildEyeTemplateGrid(const EyeMesh& mesh, Size plane);

// What an image has of the box round at least one point.
Rect BoundIndexedPoints(const Point* points, std::span<const uint8_t> indexes, Size image);

}  // namespace mirel
