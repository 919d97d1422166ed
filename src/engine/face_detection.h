// The detector behind the face detection request: for the request, and for the tools that follow a
// detection through its stages.
#pragma once

#include <cstdint>
#include <memory>

#include "base/heap.h"
#include "base/status.h"
#include "engine/detection_settings.h"
#include "image/image.h"
#include "mirel/detector.h"

namespace mirel {

struct DetectorDeleter {
  void operator()(FaceDetector* detector) const { detector->ops->destroy(detector); }
};
using DetectorPtr = std::unique_ptr<FaceDetector, DetectorDeleter>;

// A detector with the request's parameters.
Status CreateRequestDetector(Heap& heap, DetectorPtr& detector);

// Runs it on `copy`, the analysis copy of an image seen at `orientation`; its faces are in the
// copy's pixels. kNotApplicable when it found none.
Status RunOnCopy(FaceDetector& detector, const Image& copy, int32_t orientation);

// Both.
Status DetectOnCopy(Heap& heap, const Image& copy, int32_t orientation, DetectorPtr& detector);

}  // namespace mirel
