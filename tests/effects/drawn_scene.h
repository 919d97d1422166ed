// A picture of drawn faces with the beautifier that the effects read, for the tests of effects on
// drawn eyes and mouths: what the scenes share.
#pragma once

#include <array>
#include <vector>

#include "state/beautifier.h"
#include "support/frame.h"

namespace mirel::test {

class DrawnScene {
 public:
  // Runs an effect on a fresh copy of `original`, in `result`.
  template <typename Effect>
  Status Apply(Effect effect) {
    result = original;
    beautifier.image = *result.image();
    return effect(beautifier);
  }

  support::Frame original;
  support::Frame result = original;
  Beautifier beautifier;

 protected:
  using Points = std::array<Point, FACE_POINT_COUNT>;

  // A beautifier of the picture's size on the default heap, with an entry, points and a zeroed
  // record for each face, for the scene to fill.
  DrawnScene(const support::Picture& picture, ImageFormat format, Size size, size_t faceCount)
      : original(picture, format), points_(faceCount), entries_(faceCount) {
    beautifier.heap = &DefaultHeap();
    beautifier.workSize = size;
    beautifier.faceEntries = entries_;
    beautifier.faceRecords = HeapArray<FaceCacheRecord>::Zeroed(DefaultHeap(), faceCount);
  }

  std::vector<Points> points_;
  std::vector<FaceEntry> entries_;
};

}  // namespace mirel::test
