// A face as analysis and the effects see it, for the length of one operation.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "mirel/beautifier.h"
#include "state/face_points.h"

namespace mirel {

// No point of an entry lies further than this from the origin in x or y.
inline constexpr int kMaxPointCoordinate = 32767;

// During processing, `rect` and the eye boxes are in work coordinates and lie inside the work
// size. `points` is always in image coordinates: the entry's own FACE_POINT_COUNT points, all 0
// for a face without landmarks. `angle` is in -180..180.
struct FaceEntry : BeautifierFace {
  bool valid = false;  // A face, and not a region that skin smoothing added.
  bool landmarksPlausible = false;
  Rect smallRect = {};  // `rect` at the small size.
};

constexpr bool HasEyeBoxes(const BeautifierFace& face) {
  return !IsEmpty(face.firstEyeBox) && !IsEmpty(face.secondEyeBox);
}

constexpr bool HasLandmarks(const BeautifierFace& face) {
  return face.points != nullptr && face.pointCount >= kLandmarkPoints.count;
}

// Scales the four rectangles, but not the points.
BeautifierFace ScaleBeautifierFace(const BeautifierFace& face, ScaleFactors scale);

// Cuts the rectangle and the eye boxes to an image that rounding has let them overhang, and brings
// the angle into -180..180.
BeautifierFace ClipFaceToImage(const BeautifierFace& face, Size image);

// A valid entry for the face, whose points are a copy in `storage`.
FaceEntry MakeFaceEntry(const BeautifierFace& face, std::span<Point, FACE_POINT_COUNT> storage);

// The landmarks turned about the middle of the face until its eye boxes are level, to the nearest
// five degrees. `toImage` takes the entry's rectangle to image coordinates.
using Landmarks = std::array<Point, kLandmarkPoints.count>;
Landmarks UprightLandmarks(const FaceEntry& face, ScaleFactors toImage = {});

// Whether the eyes and lips lie inside the image and, with the face turned upright, in the order
// of a face. `toImage` takes the entry's rectangle to image coordinates.
bool AreLandmarksPlausible(const FaceEntry& face, ScaleFactors toImage, Size image);

}  // namespace mirel
