#include "landmarks/refinement.h"

#include <array>

#include "landmarks/point_detector.h"
#include "landmarks/shape_model.h"

namespace mirel::landmarks {
namespace {

using Rules = std::array<PointRule, kPointCount>;

constexpr int kDamping = 3;

// The sides of the jaw search across, 5 pixels each way but 4 at its `shortEnds` outermost
// points. Everything else is regressed.
consteval Rules WholeFaceRules(int shortEnds) {
  constexpr PointGroup kChin = {53, 3};
  const PointGroup longSearches = {kJaw.first + shortEnds, kJaw.count - 2 * shortEnds};
  Rules rules;
  for (int k = 0; k < kPointCount; ++k) {
    rules[k] = {kJaw.Has(k) && !kChin.Has(k) ? PointRule::kSearch : PointRule::kRegress,
                kJaw.Has(k) ? Binning::kOnAxes : Binning::kBetweenAxes,
                {longSearches.Has(k) ? 5 : 4, 1}};
  }
  return rules;
}

consteval Rules EyeAndLipRules() {
  Rules rules;
  for (int k = 0; k < kPointCount; ++k) {
    if (kEyes.Has(k) || kOuterLips.Has(k)) rules[k].move = PointRule::kRegress;
  }
  return rules;
}

constexpr RefinementStep FitEyes(int parameters) {
  return {RefinementStep::kFit, kEyes, &RefinementModel::eyeModel, parameters};
}
constexpr RefinementStep FitNose(int parameters) {
  return {RefinementStep::kFit, kNose, &RefinementModel::noseModel, parameters};
}
constexpr RefinementStep FitLips(int parameters) {
  return {RefinementStep::kFit, kOuterLips, &RefinementModel::lipModel, parameters};
}
constexpr RefinementStep FitFace(int parameters, RefinementStep::Kind kind) {
  return {kind, kWholeFace, &RefinementModel::shapeModel, parameters};
}
constexpr RefinementStep Detect(PointGroup detectors) {
  return {RefinementStep::kDetect, detectors};
}

constexpr Rules kStage2Rules = WholeFaceRules(2);
constexpr RefinementStep kStage2Steps[] = {
    FitEyes(10), FitFace(24, RefinementStep::kRestrainedFit), Detect(kAllDetectors), FitEyes(10),
    FitLips(6),
};

constexpr Rules kStage3Rules = WholeFaceRules(1);
constexpr RefinementStep kStage3Steps[] = {
    FitEyes(16),
    FitNose(6),
    FitLips(12),
    FitFace(36, RefinementStep::kFit),
    Detect(kLipDetectors),
    FitLips(8),
    FitFace(36, RefinementStep::kRestrainedFit),
    Detect(kEyeDetectors),
    FitEyes(16),
};

constexpr Rules kStage4Rules = EyeAndLipRules();
constexpr RefinementStep kStage4Steps[] = {
    FitEyes(10), FitLips(12), Detect(kAllDetectors), FitEyes(10), FitLips(10),
};

constexpr RefinementPlan kPlans[] = {
    {{kStage2Rules, 5 * kOneQ10, 1}, kStage2Steps},
    {{kStage3Rules, 5 * kOneQ10, 2}, kStage3Steps},
    {{kStage4Rules, 3 * kOneQ10, 1}, kStage4Steps},
};

}  // namespace

const RefinementPlan& PlanOfStage(int level) { return kPlans[level - 2]; }

Status RefineShape(Heap& heap, const RefinementPlan& plan, const RefinementModel& model,
                   ConstGrayView patch, Table previous, Shape& shape) {
  std::array<OrientationDescriptor, kPointCount> descriptors;
  ExtractPointDescriptors(patch, plan.pass.rules, shape, descriptors);
  MovePoints(patch, plan.pass, model.movers, descriptors, shape);

  for (const RefinementStep& step : plan.steps) {
    switch (step.kind) {
      case RefinementStep::kFit:
        FitPointGroup(model.*step.model, step.group.In(shape), step.parameters);
        break;
      case RefinementStep::kRestrainedFit:
        FitPointGroup(model.*step.model, step.group.In(shape), step.parameters,
                      {model.parameterLimits, previous, kDamping});
        break;
      case RefinementStep::kDetect:
        MIREL_TRY(RefinePointsByDetectors(heap, patch, model.detectors, step.group, shape));
        break;
    }
  }
  return Status::kOk;
}

}  // namespace mirel::landmarks
