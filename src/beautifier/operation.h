// What the beautifier's image operations have in common: the checks of their faces, and setting up
// and taking down its OperationState.
#pragma once

#include <span>

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

inline constexpr int kWorkSide = 1024;

constexpr Size MadeEven(Size size) { return {size.width & ~1, size.height & ~1}; }

// Shows a valid NV21 image as NV12 while it lives, by swapping the caller's chroma bytes.
class Nv12Scope {
 public:
  Nv12Scope() = default;
  Nv12Scope(const Nv12Scope&) = delete;
  Nv12Scope& operator=(const Nv12Scope&) = delete;
  ~Nv12Scope();

  // Returns the record to use meanwhile; other formats are left as they are. Call it once.
  EngineImage Enter(const EngineImage& image);

 private:
  GrayView swapped_;
};

// The beautifier's OperationState is in force while this lives.
class Operation {
 public:
  Operation(Beautifier& beautifier, OperationFlags flag);
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation();

  // kBadArgument when ids repeat, unless all are 0. Sets faceIdsZero.
  Status CheckIds(std::span<const BeautifierFace> faces);

  // kBadArgument unless every face's rectangle and eye boxes are sound in an image of this size.
  static Status CheckRects(std::span<const BeautifierFace> faces, Size image);

  // Takes a valid image, and optionally the size of the caller's work image. kNotSupported for its
  // format; kBadArgument when it is too thin to fit, or smaller than the work image.
  Status SetUp(const EngineImage& image, std::optional<Size> workSize = std::nullopt);

  // All three, for faces in image coordinates.
  Status Begin(const EngineImage& image, std::span<const BeautifierFace> faces);

 private:
  Beautifier& beautifier_;
  Nv12Scope nv12_;
};

}  // namespace mirel
