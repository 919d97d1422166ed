// Between the image and a stage's patch, in which the face stands upright at a standard size.
//
// A square region round the shape is shrunk to about the patch's size, turned by the quarter turns
// of the roll, and then turned and scaled so that the shape lies on the stage's reference shape.
// The region is grown until the turned patch lies within it, so that a rolled face keeps its
// surroundings; only the pixels of the shrunk region that the turned patch reads are made.
#pragma once

#include <optional>

#include "base/status.h"
#include "image/plane.h"
#include "landmarks/alignment.h"
#include "landmarks/face.h"
#include "landmarks/model.h"

namespace mirel::landmarks {

// What a stage reports for a face that it would have to enlarge.
inline constexpr Status kFaceTooSmall = Status::kNotSupported;

struct PatchTransform {
  int side;
  int shrunkSide;    // Of the shrunk region, at least `side`.
  Rect region;       // In the image, and possibly beyond it.
  int32_t scale;     // Image pixels for each pixel of the shrunk region, Q10.
  int quarterTurns;  // Counter-clockwise, 0..3.
  Point shift;       // Q10; with the turn, takes the shape's centroid to the reference's.
  ScaledTurn turn;   // About the centre of the patch.
};

struct PatchShape {
  Shape shape;
  PatchTransform transform;
};

// The geometry alone, for a face that has a shape. Nothing when the region is smaller than the
// patch.
std::optional<PatchShape> MapShapeToPatch(const Face& face, const PatchFrame& frame);

Point MapPointToImage(Point point, const PatchTransform& transform);

// Makes the patch. What lies outside the image is black.
Status WarpFacePatch(Heap& heap, ConstGrayView image, const PatchTransform& transform,
                     GrayImage& patch);

}  // namespace mirel::landmarks
