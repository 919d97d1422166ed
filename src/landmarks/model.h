// The layout of the trained tables. tools/landmarks/README.md says how they are made.
#pragma once

#include <cstdint>
#include <span>

#include "mirel/types.h"

namespace mirel::landmarks {

using Table = std::span<const int32_t>;

// The square patch that a stage works on, and where a face belongs in it.
struct PatchFrame {
  int side;
  int32_t margin;   // Q16 share of the face's bounding square, added on every side.
  Table reference;  // 62 (x, y) pairs in Q16 pixels.
  Table centroid;   // Of the reference.
};

inline constexpr PatchFrame kBareFrames[] = {{96, 32768}, {128, 32768}, {192, 16384}, {320, 8192}};

// What moves single points, by the descriptors at and round them.
struct PointMovers {
  Table regressors;  // For each regressed point 72 weights for x, then 72 for y.
  Table scorers;     // For each searched point 72 weights.
};

// Moves several summary points at once, from the descriptor values of all of them.
struct JointRegressor {
  std::span<const uint8_t> outputs;
  int shift;                           // Of each product.
  std::span<const uint16_t> features;  // Indices into the 37 descriptors laid end to end.
  std::span<const int16_t> weights;    // For each feature: x of every output, then y.
};

inline constexpr uint8_t kFirstPassUpperOutputs[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                     10, 11, 12, 13, 19, 21, 28, 30, 34, 36};
inline constexpr uint8_t kFirstPassLowerOutputs[] = {14, 15, 18, 22, 23, 25, 26,
                                                     27, 29, 31, 32, 33, 35};
inline constexpr uint8_t kLaterPassUpperOutputs[] = {6,  7,  8,  9,  10, 11, 12, 13, 18,
                                                     22, 23, 24, 25, 28, 30, 34, 36};
inline constexpr uint8_t kLaterPassLowerOutputs[] = {19, 20, 21, 29, 31, 32, 33, 35};

inline constexpr JointRegressor kBareEyeGuidedRegressors[2][2] = {
    {{kFirstPassUpperOutputs, 4}, {kFirstPassLowerOutputs, 8}},
    {{kLaterPassUpperOutputs, 4}, {kLaterPassLowerOutputs, 4}}};

// A test of contrast within a rectangle of a point detector's template.
struct PointFeature {
  enum Type : uint8_t { kLeftRight = 1, kUpperLower = 2, kChequer = 3, kThirds = 4 };

  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
  uint8_t type;
  int32_t threshold;  // Q15 share of the rectangle's sum.
  int32_t weight;
};
static_assert(sizeof(PointFeature) == 20);

inline constexpr int kFeaturesPerDetector = 35;

struct PointDetector {
  int32_t bias;
  PointFeature features[kFeaturesPerDetector];
};

// Where a face starts from, in model units: face-centred, y downward.
struct MeanShape {
  static constexpr int32_t kEyeDistance = 4728;
  static constexpr int32_t kMouthDistance = 5197;  // From the middle of the eyes.
  static constexpr int32_t kHintsPerBasis = 10;

  Table points;  // 62 (x, y) pairs, as are the bases.
  Table poseBasis1;
  Table poseBasis2;
};

// Shape and group models are laid out as shape_model.h says.
struct Stage1Model {
  PatchFrame frame;
  MeanShape meanShape;
  Table shapeModel;       // Of the summary, with 12 basis vectors.
  Table shapeCentre;      // The centroid of its mean, Q10.
  Table parameterLimits;  // Q16.
  Table appearanceModel;  // The mean and 6 basis vectors of all 37 descriptors, Q16.
  Table incrementMatrix;  // For each of 6 shape parameters a weight per descriptor value.
  Table incrementLimits;
  PointMovers movers;
  Table mouthModel;
  Table jawModel;
  JointRegressor eyeGuided[2][2];  // Two for the first pass, two for later ones.
};

// Stages 2, 3 and 4. A table that a stage has no step for is empty.
struct RefinementModel {
  PatchFrame frame;
  PointMovers movers;
  Table shapeModel;
  Table parameterLimits;
  Table eyeModel;
  Table noseModel;
  Table lipModel;
  std::span<const PointDetector> detectors;  // One for each of kDetectedPoints.
};

struct LandmarkModel {
  Stage1Model stage1;
  RefinementModel stage2;
  RefinementModel stage3;
  RefinementModel stage4;

  // Degrees per pixel of each stage-2 shape parameter, Q10.
  Table poseWeightsA;
  Table poseWeightsB;

  // For levels 2 to 4.
  constexpr const RefinementModel& refinement(int level) const {
    return level == 2 ? stage2 : level == 3 ? stage3 : stage4;
  }
  constexpr const PatchFrame& frame(int level) const {
    return level == 1 ? stage1.frame : refinement(level).frame;
  }
};

extern const LandmarkModel kBuiltInModel;

// Entry `index` of a table of (x, y) pairs.
constexpr Point PairAt(Table pairs, int index) { return {pairs[2 * index], pairs[2 * index + 1]}; }

}  // namespace mirel::landmarks
