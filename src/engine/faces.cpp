/*
 * Looks after the two point arrays of the caller's face records and translates those records for
 * the beautifier. The internal array is the one that the beautifier gets, and the public one is
 * the caller's to read and edit. Only the editable ranges pass between them, in either direction.
 * The classes sit behind the last point of the internal array, so the limit on the point count
 * also protects them.
 */
#include "engine/faces.h"

#include <algorithm>

#include "state/face_points.h"

namespace mirel {
namespace {

// Checked only where pointers take four bytes. The face is then 17 words of 4 bytes, 68 in all,
// the same figure as kFaceBytes.
static_assert(sizeof(void*) != 4 || sizeof(EngineFace) == 68);
static_assert(sizeof(void*) != 4 || sizeof(EngineImage) == 44);

// The two member pointers choose the direction. A range keeps its position in both arrays, and
// points outside the ranges are not touched.
void CopyEditablePoints(std::span<EngineFace> faces, Point* EngineFace::*from,
                        Point* EngineFace::*to) {
  for (EngineFace& face : faces) {
    if (face.*from == nullptr || face.*to == nullptr) continue;
    for (const PointRange range : kEditablePoints) {
      std::ranges::copy(range.of(face.*from), face.*to + range.first);
    }
  }
}

}  // namespace

// The upper limit keeps ClassesOf inside the internal array: with FACE_POINT_COUNT points the
// classes take its last pair.
bool AreFacesValid(const EngineFace* faces, int count) {
  if (count < 0 || (count > 0 && faces == nullptr)) return false;
  return std::all_of(faces, faces + count, [](const EngineFace& face) {
    return face.pointCount >= 0 && face.pointCount <= FACE_POINT_COUNT;
  });
}

// If the second allocation fails, the first array stays with the face, where ReleasePointArrays
// finds it.
Status AllocatePointArrays(Heap& heap, EngineFace& face) {
  const auto provide = [&](Point*& array, int count) {
    if (array == nullptr) array = HeapArray<Point>::Zeroed(heap, count).release();
    return array != nullptr;
  };
  return provide(face.internalPoints, kInternalPointCount) && provide(face.points, FACE_POINT_COUNT)
             ? Status::kOk
             : Status::kOutOfMemory;
}

void ReleasePointArrays(Heap& heap, std::span<EngineFace> faces) {
  for (EngineFace& face : faces) {
    // Each pointer is cleared as its array is given back, so the record never keeps the address of
    // a freed block.
    HeapFree(heap, std::exchange(face.internalPoints, nullptr));
    HeapFree(heap, std::exchange(face.points, nullptr));
    face.pointCount = 0;
  }
}

void TakeEditedPoints(std::span<EngineFace> faces) {
  CopyEditablePoints(faces, &EngineFace::points, &EngineFace::internalPoints);
}

void PublishPoints(std::span<EngineFace> faces) {
  CopyEditablePoints(faces, &EngineFace::internalPoints, &EngineFace::points);
}

bool HasValidEyes(const EngineFace& face, Size image) {
  return face.leftEye != face.rightEye && Contains(Bounds(image), face.leftEye) &&
         Contains(Bounds(image), face.rightEye);
}

BeautifierFace BuildBeautifierFace(const EngineFace& face, Size image) {
  BeautifierFace built = {.size = sizeof(BeautifierFace),
                          .id = face.id,
                          .rect = face.rect,
                          .angle = face.angle,
                          .points = face.internalPoints,
                          .pointCount = face.pointCount};
  if (face.internalPoints != nullptr) {
    const Point classes = ClassesOf(face);
    built.ageClass = classes.x;
    built.genderClass = classes.y;
  }
  // Without usable eyes both boxes stay zero, but the rest of the record is filled in.
  if (!HasValidEyes(face, image)) return built;

  const auto room = [&](Point eye) {
    // Twice the distance to the nearest border is the largest square that fits around the eye.
    return 2 * std::min({eye.x, eye.y, image.width - eye.x, image.height - eye.y});
  };
  // Both eyes share the smallest of the three limits. In a 640 by 480 image, eyes at (100, 120)
  // and (160, 120) are 60 apart and have room for 200 and 240, so the side is 30 and the first box
  // starts at (85, 105). An eye 10 pixels from the border would cut both boxes to 20.
  const int side = std::min(
      {Distance(face.leftEye, face.rightEye) / 2, room(face.leftEye), room(face.rightEye)});
  const Rect box = {-(side / 2), -(side / 2), side, side};
  built.firstEyeBox = Translate(box, face.leftEye);
  built.secondEyeBox = Translate(box, face.rightEye);
  return built;
}

HeapArray<BeautifierFace> BuildBeautifierFaces(Heap& heap, std::span<const EngineFace> faces,
                                               Size image) {
  auto built = HeapArray<BeautifierFace>::Allocate(heap, faces.size());
  for (int i = 0; i < built.size(); ++i) built[i] = BuildBeautifierFace(faces[i], image);
  return built;
}

}  // namespace mirel
