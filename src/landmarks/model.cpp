#include "landmarks/model.h"

namespace mirel::landmarks {
namespace {

#include "landmarks/tables/stage1.inc"
#include "landmarks/tables/stage2.inc"
#include "landmarks/tables/stage3.inc"
#include "landmarks/tables/stage4.inc"

constexpr PatchFrame Frame(int level, Table reference, Table centroid) {
  return {kBareFrames[level - 1].side, kBareFrames[level - 1].margin, reference, centroid};
}

constexpr JointRegressor EyeGuided(int pass, int half, std::span<const uint16_t> features,
                                   std::span<const int16_t> weights) {
  const JointRegressor& bare = kBareEyeGuidedRegressors[pass][half];
  return {bare.outputs, bare.shift, features, weights};
}

}  // namespace

constinit const LandmarkModel kBuiltInModel = {
    .stage1 =
        {
            .frame = Frame(1, kStage1Reference, kStage1Centroid),
            .meanShape = {kMeanShape, kPoseBasis1, kPoseBasis2},
            .shapeModel = kStage1ShapeModel,
            .shapeCentre = kStage1ShapeCentre,
            .parameterLimits = kStage1ParameterLimits,
            .appearanceModel = kAppearanceModel,
            .incrementMatrix = kIncrementMatrix,
            .incrementLimits = kIncrementLimits,
            .movers = {kStage1Regressors, kStage1Scorers},
            .mouthModel = kStage1MouthModel,
            .jawModel = kStage1JawModel,
            .eyeGuided = {{EyeGuided(0, 0, kFirstPassUpperFeatures, kFirstPassUpperWeights),
                           EyeGuided(0, 1, kFirstPassLowerFeatures, kFirstPassLowerWeights)},
                          {EyeGuided(1, 0, kLaterPassUpperFeatures, kLaterPassUpperWeights),
                           EyeGuided(1, 1, kLaterPassLowerFeatures, kLaterPassLowerWeights)}},
        },
    .stage2 =
        {
            .frame = Frame(2, kStage2Reference, kStage2Centroid),
            .movers = {kStage2Regressors, kStage2Scorers},
            .shapeModel = kStage2ShapeModel,
            .parameterLimits = kStage2ParameterLimits,
            .eyeModel = kStage2EyeModel,
            .lipModel = kStage2LipModel,
            .detectors = kStage2Detectors,
        },
    .stage3 =
        {
            .frame = Frame(3, kStage3Reference, kStage3Centroid),
            .movers = {kStage3Regressors, kStage3Scorers},
            .shapeModel = kStage3ShapeModel,
            .parameterLimits = kStage3ParameterLimits,
            .eyeModel = kStage3EyeModel,
            .noseModel = kStage3NoseModel,
            .lipModel = kStage3LipModel,
            .detectors = kStage3Detectors,
        },
    .stage4 =
        {
            .frame = Frame(4, kStage4Reference, kStage4Centroid),
            .movers = {kStage4Regressors},
            .eyeModel = kStage4EyeModel,
            .lipModel = kStage4LipModel,
            .detectors = kStage4Detectors,
        },
    .poseWeightsA = kPoseReadoutWeightsA,
    .poseWeightsB = kPoseReadoutWeightsB,
};

}  // namespace mirel::landmarks
