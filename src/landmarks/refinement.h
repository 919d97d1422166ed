// Stages 2, 3 and 4: refine all 62 points on patches of 128, 192 and 320 pixels.
//
// Each moves the points one by one, then takes turns in fitting groups of them to their models
// and sharpening them with detectors. A stage's plan lists those steps, for the trainer too.
#pragma once

#include <span>

#include "base/status.h"
#include "landmarks/model.h"
#include "landmarks/point_pass.h"
#include "landmarks/shape.h"

namespace mirel::landmarks {

struct RefinementStep {
  enum Kind {
    kFit,
    kRestrainedFit,  // With the limits of the shape parameters, and damped when tracking.
    kDetect,
  };

  Kind kind;
  PointGroup group;  // Of points for a fit, of detectors otherwise.
  Table RefinementModel::*model = nullptr;
  int parameters = 0;
};

struct RefinementPlan {
  PointPass pass;
  std::span<const RefinementStep> steps;
};

// For levels 2 to 4.
const RefinementPlan& PlanOfStage(int level);

// Refines a shape on the patch. `previous` is empty, or the shape parameters to damp against.
Status RefineShape(Heap& heap, const RefinementPlan& plan, const RefinementModel& model,
                   ConstGrayView patch, Table previous, Shape& shape);

}  // namespace mirel::landmarks
