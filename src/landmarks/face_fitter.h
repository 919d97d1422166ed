// Runs the stages on one face: chooses its start, and goes as far as its size allows.
#pragma once

#include <optional>

#include "base/status.h"
#include "image/plane.h"
#include "landmarks/face.h"
#include "landmarks/model.h"

namespace mirel::landmarks {

inline constexpr int kStageCount = 4;

struct FitOptions {
  int level = kStageCount;  // The last stage to run.
  bool eyeSnap = false;
  bool tracking = false;
};

class FaceFitter {
 public:
  FaceFitter(Heap& heap, const LandmarkModel& model, ConstGrayView image, FitOptions options)
      : heap_(heap), model_(model), image_(image), options_(options) {}

  // Leaves the face with a TrackingBlock and a status. Fails only for want of memory.
  Status Fit(Face& face) const;

  // One pass of stage 1 to 4 over a face that has a shape: makes the patch, refines the shape on
  // it and maps it back. kFaceTooSmall and kOutOfMemory leave the shape as it was.
  Status RunStage(Face& face, int level, int iteration = 0) const;

 private:
  struct Start {
    int passes;                     // Of stage 1.
    bool fresh;                     // Nothing is known of the face from earlier frames.
    std::optional<Shape> previous;  // What the result is steadied against.
  };

  Start Begin(Face& face) const;
  bool FollowEyes(Face& face) const;
  Status Locate(Face& face, const Start& start, bool known) const;
  Status RestartFromFittedEyes(Face& face, bool withMouth) const;
  void Measure(Face& face) const;

  Heap& heap_;
  const LandmarkModel& model_;
  ConstGrayView image_;
  FitOptions options_;
};

}  // namespace mirel::landmarks
