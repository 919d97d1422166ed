/*
 * Prepares the faces of an operation and judges their landmarks. Rectangles are scaled and
 * clipped, while points are only limited in range and copied into storage that the caller owns.
 * The plausibility test checks the points where they lie in the image, then turns them upright so
 * that plain comparisons of x and y can tell their order.
 */
#include "state/face_entry.h"

#include <algorithm>
#include <array>

#include "base/trig.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

// Both lids run from corner to corner, the upper one wholly above the lower.
bool IsEyeInOrder(const Landmarks& points, const EyePoints& eye) {
  // Strict comparisons reject points that coincide, and so the all-zero points of an entry made
  // without landmarks.
  const auto runsRightward = [&](const int(&lid)[2]) {
    return points[eye.leftCorner].x < points[lid[0]].x && points[lid[0]].x < points[lid[1]].x &&
           points[lid[1]].x < points[eye.rightCorner].x;
  };
  return runsRightward(eye.upperLid) && runsRightward(eye.lowerLid) &&
         std::max(points[eye.upperLid[0]].y, points[eye.upperLid[1]].y) <
             std::min(points[eye.lowerLid[0]].y, points[eye.lowerLid[1]].y);
}

bool IsMouthBelowEyes(const Landmarks& points) {
  const int lowestEye = std::ranges::max(kEyePoints.of(points.data()), {}, &Point::y).y;
  const int highestLip = std::ranges::min(kOuterLipPoints.of(points.data()), {}, &Point::y).y;
  return highestLip > std::max(lowestEye, 0);
}

}  // namespace

// The result still refers to the caller's points, which keep their old scale.
BeautifierFace ScaleBeautifierFace(const BeautifierFace& face, ScaleFactors scale) {
  BeautifierFace scaled = face;
  scaled.size = sizeof(BeautifierFace);
  for (Rect* rect : {&scaled.rect, &scaled.firstEyeBox, &scaled.secondEyeBox, &scaled.mouthBox}) {
    *rect = ScaleRectQ10(*rect, scale);
  }
  return scaled;
}

BeautifierFace ClipFaceToImage(const BeautifierFace& face, Size image) {
  BeautifierFace clipped = face;
  for (Rect* rect :
       {&clipped.rect, &clipped.firstEyeBox, &clipped.secondEyeBox, &clipped.mouthBox}) {
    *rect = ClipRectToImage(*rect, image);
  }
  if (face.angle != -180) clipped.angle = NormalizeDegrees(face.angle);
  return clipped;
}

// The storage must outlive the entry and must not be the array that the face points to, because it
// is cleared before the copy.
FaceEntry MakeFaceEntry(const BeautifierFace& face, std::span<Point, FACE_POINT_COUNT> storage) {
  const auto limit = [](int value) {
    return std::clamp(value, -kMaxPointCoordinate, kMaxPointCoordinate);
  };
  // All or nothing below 62 points: a face with 61 gets only zeros, one with 62 keeps them and has
  // zeros after.
  const int count = HasLandmarks(face) ? std::min<int>(face.pointCount, FACE_POINT_COUNT) : 0;
  std::ranges::fill(storage, Point{});
  for (int i = 0; i < count; ++i) storage[i] = {limit(face.points[i].x), limit(face.points[i].y)};

  FaceEntry entry = {face};
  entry.size = sizeof(BeautifierFace);
  entry.points = storage.data();
  entry.pointCount = FACE_POINT_COUNT;
  entry.valid = true;
  return entry;
}

Landmarks UprightLandmarks(const FaceEntry& face, ScaleFactors toImage) {
  const int roll = EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, face.angle).angle;
  // The points are already in image coordinates, so only the centre of the rectangle has to be
  // scaled.
  const Point centre = Centre(ScaleRectQ10(face.rect, toImage));
  Landmarks upright;
  std::ranges::transform(kLandmarkPoints.of(face.points), upright.begin(),
                         [&](Point point) { return RotatePoint(point, centre, roll); });
  return upright;
}

bool AreLandmarksPlausible(const FaceEntry& face, ScaleFactors toImage, Size image) {
  if (!HasLandmarks(face)) return false;
  const auto isInside = [&](Point point) { return Contains(Bounds(image), point); };
  // Tested before turning, since a rotation can carry a point of a good face across the image's
  // edge.
  for (const PointRange range : kEditablePoints) {
    if (!std::ranges::all_of(range.of(face.points), isInside)) return false;
  }

  const Landmarks upright = UprightLandmarks(face, toImage);
  return IsEyeInOrder(upright, kFirstEye) && IsEyeInOrder(upright, kSecondEye) &&
         upright[kFirstEye.rightCorner].x < upright[kSecondEye.leftCorner].x &&
         IsMouthBelowEyes(upright);
}

}  // namespace mirel
