// The caller's face records: their two point arrays, and the beautifier's view of them.
#pragma once

#include <span>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "mirel/beautifier.h"
#include "mirel/engine.h"

namespace mirel {

// The points, and one more pair for the age and gender classes.
inline constexpr int kInternalPointCount = FACE_POINT_COUNT + 1;

// The age class (x) and the gender class (y): callers find them in the internal array, in the pair
// after the last point. The face must have its internal array.
inline Point& ClassesOf(EngineFace& face) { return face.internalPoints[face.pointCount]; }
inline Point ClassesOf(const EngineFace& face) { return face.internalPoints[face.pointCount]; }

// Whether the count is not negative, the array is there unless the count is 0, and every face's
// point count is in 0..FACE_POINT_COUNT.
bool AreFacesValid(const EngineFace* faces, int count);

// Gives the face, zeroed, whichever of its arrays it lacks. Leaves the point count alone.
Status AllocatePointArrays(Heap& heap, EngineFace& face);

void ReleasePointArrays(Heap& heap, std::span<EngineFace> faces);

// Copy the editable points between the arrays of each face that has both.
void TakeEditedPoints(std::span<EngineFace> faces);
void PublishPoints(std::span<EngineFace> faces);

// Each eye gets a square box of half the eye distance, or less where the border is near; eyes that
// coincide or lie outside the image get none. The points are the face's internal array.
BeautifierFace BuildBeautifierFace(const EngineFace& face, Size image);

// Tests false when memory runs out.
HeapArray<BeautifierFace> BuildBeautifierFaces(Heap& heap, std::span<const EngineFace> faces,
                                               Size image);

// Whether the eyes differ and lie inside the image.
bool HasValidEyes(const EngineFace& face, Size image);

}  // namespace mirel
