// The two small RGB copies of an image that exposure and white balance are measured on: the middle
// of the largest face, and the whole image.
#pragma once

#include "base/locking_heap.h"
#include "base/status.h"
#include "image/image.h"

namespace mirel {

inline constexpr int kFaceCopySide = 100;
inline constexpr int kWholeCopySide = 640;

// FORMAT_RGB24 of every pixel of a source in a format of IsBeautifierFormat other than
// FORMAT_NV21, into a target of the same size. Pixels without chroma of their own use their
// neighbour's.
void ConvertToRgb24(const EngineImage& source, const EngineImage& target);

// The region, which lies in the image, resampled so that its longer side is kFaceCopySide. A face
// smaller than that is enlarged. kBadArgument when a side of the copy would be 0.
Status CopyFaceRegion(Heap& heap, const EngineImage& image, const Rect& region, Image& copy);

// The whole image, reduced where need be so that its longer side is at most kWholeCopySide.
Status CopyWholeImage(Heap& heap, const EngineImage& image, Image& copy);

// Both copies, made at once on two threads.
class AnalysisCopies {
 public:
  explicit AnalysisCopies(Heap& heap) : shared_(heap) {}

  // kFailed when a thread does not start; otherwise the first error of the face copy, then of the
  // whole one.
  Status Make(const EngineImage& image, const Rect& faceRegion);

  void Release() {
    ReleaseImage(face);
    ReleaseImage(whole);
  }

 private:
  LockingHeap shared_;  // Outlives the copies, which remember it.

 public:
  Image face;
  Image whole;
};

}  // namespace mirel
