// The faces of one operation, with their own copies of the points.
#pragma once

#include <array>
#include <span>

#include "base/heap.h"
#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// In work pixels, and as a fraction of the work image's longer side.
inline constexpr int kMinEyeSide = 16;
inline constexpr int kTinyFaceDivisor = 16;

class FaceEntries {
 public:
  Status Reserve(Heap& heap, int capacity);

  // With `numbered`, the entry's id is its place in the list, from 1.
  FaceEntry& Add(const BeautifierFace& face, bool numbered);

  std::span<FaceEntry> span() const { return entries_.span().first(count_); }

 private:
  HeapArray<FaceEntry> entries_;
  HeapArray<std::array<Point, FACE_POINT_COUNT>> points_;
  int count_ = 0;
};

// Brings checked faces from `faceSpace` to work coordinates, unless they are `atWorkSize` already,
// and adds those that are large enough to process. Eye boxes that are too small are cleared, for
// faces `atWorkSize` also in the caller's records. kNotApplicable when no face is left.
Status BuildFaceEntries(const Beautifier& beautifier, std::span<BeautifierFace> faces,
                        Size faceSpace, bool atWorkSize, FaceEntries& entries);

}  // namespace mirel
