// The face-slimming deformation: where the nodes of a mesh warp take their pixels from.
#pragma once

#include <array>
#include <optional>

#include "base/geometry.h"
#include "base/status.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

// Clockwise on screen: its inside is on the positive side of each edge.
using Quadrilateral = std::array<Point, 4>;

// The face's slimming box, measured in the record's frame, brought to a face of this rectangle
// (image pixels): corner = centre + (corner' - centre') * size / size', each axis rounded on its
// own. Nothing for a record without an outline, or whose reference size is empty.
std::optional<Quadrilateral> SlimmingBoxOf(const FaceCacheRecord* record, const Rect& face);

// Whether the point lies strictly inside: a point on an edge is outside.
bool IsStrictlyInside(Point point, const Quadrilateral& box);

// Moves the nodes that lie below the eyes inside each face's slimming box outward across the face,
// so that the resampled contour of the cheeks and the jaw moves inward. The nodes hold their
// positions in the image in 1/256 pixel; the faces are applied one after the other, and a node
// that none moves by a whole pixel keeps its position.
//
// For a face with eye distance D (after turning it upright) and level L, the largest move is
// S = D L 160 / 256 / 1024 pixels, shaped across by a profile from the middle of the eyes to the
// jaw limits of the outline, and down by a tent that is 0 on the eye line, 1 two thirds of 2.5 D
// below it and 0 again at 2.5 D.
//
// `bandMargin` receives the largest vertical reach of a move in rows, |sin roll| S, made even.
// kOutOfMemory leaves the faces from the one that lacked memory onward unapplied.
Status BuildWarpGrid(const Beautifier& beautifier, PlaneView<int32_t> gridX,
                     PlaneView<int32_t> gridY, int& bandMargin);

}  // namespace mirel
