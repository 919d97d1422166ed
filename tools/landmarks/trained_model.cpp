/*
 * Sizes the tables that a trainer fills, presents them as a LandmarkModel and prints them as C++
 * arrays. EmptyModel gives the tables their lengths, View joins their contents to the library's
 * fixed frames and output lists, and WriteTables prints one .inc file for each of four stages.
 * Stage 1 has fields of its own in TrainedModel, while levels 2 to 4 share one struct and sit at
 * stages[level - 2]. A length changed in EmptyModel has to agree with what the library reads and
 * with what the trainer fills in.
 */
#include "tools/landmarks/trained_model.h"

#include "landmarks/descriptor.h"
#include "landmarks/point_detector.h"
#include "landmarks/stage1.h"
#include "support/table_writer.h"

namespace mirel::tools {
namespace {

using namespace landmarks;

// Two values for each point, so 62 points take 124.
constexpr int kCoordinates = 2 * kPointCount;
constexpr int kSummaryCoordinates = 2 * kSummaryCount;
// Indexed by [pass][half], like the eye-guided tables that it sizes. Half 0 is written out as
// Upper and half 1 as Lower.
constexpr int kFeatureCounts[2][2] = {{1440, 936}, {1224, 576}};

// Levels count from 1 and kBareFrames from 0, hence the subtraction; a level of 0 would read
// before the array. Side and margin are the library's own, and only the reference and centroid
// come from training.
PatchFrame FrameOf(int level, const Values& reference, const Values& centroid) {
  return {kBareFrames[level - 1].side, kBareFrames[level - 1].margin, reference, centroid};
}

// The initialisers go by position and many of them have the same type, Values, so two swapped
// lines could compile and still feed the wrong table to a stage. Keep them in the order in which
// RefinementModel declares its members.
RefinementModel ViewOf(int level, const TrainedRefinement& stage) {
  return {FrameOf(level, stage.reference, stage.centroid),
          {stage.regressors, stage.scorers},
          stage.shapeModel,
          stage.limits,
          stage.eyeModel,
          stage.noseModel,
          stage.lipModel,
          stage.detectors};
}

// Prints the detectors as nested braces: the bias first, then an inner list of features that the
// closing "}}," ends together with the detector.
void WriteDetectors(support::TableWriter& out, const std::string& name,
                    const std::vector<PointDetector>& detectors) {
  out << "constexpr PointDetector " << name << "[] = {\n";
  for (const PointDetector& detector : detectors) {
    out << "    {" << detector.bias << ", {\n";
    for (int i = 0; i < kFeaturesPerDetector; ++i) {
      const PointFeature& f = detector.features[i];
      // An even i starts a row with the indent and an odd i follows on the same row, so features
      // stand two to a row. The int{} makes the type print as a number even if it is stored in a
      // character-sized integer.
      out << (i % 2 == 0 ? "        " : " ") << "{" << f.x << ", " << f.y << ", " << f.width << ", "
          << f.height << ", " << int{f.type} << ", " << f.threshold << ", " << f.weight << "},";
      // The second test ends the last row when the feature count is odd: with 5 features, i = 4 is
      // even but still closes its row.
      if (i % 2 == 1 || i + 1 == kFeaturesPerDetector) out << "\n";
    }
    out << "    }},\n";
  }
  out << "};\n\n";
}

}  // namespace

TrainedModel EmptyModel() {
  TrainedModel model;
  model.meanShape = model.poseBasis1 = model.poseBasis2 = Values(kCoordinates);
  model.reference1 = Values(kCoordinates);
  // The parentheses matter throughout: Values(2) is two zeros, while Values{2} would be one
  // element holding 2.
  model.centroid1 = Values(2);
  // Thirteen per coordinate against the twelve entries of limits1, the same
  // one-more-than-the-limits rule that the later stages' shapeModel follows.
  model.shapeModel1 = Values(kSummaryCoordinates * 13);
  model.shapeCentre1 = Values(2);
  model.limits1 = Values(12);
  model.appearance = Values(kAppearanceLength * 7);
  model.increments = Values(kAppearanceLength * 6);
  model.incrementLimits = Values(6);
  model.regressors1 = Values(28 * 2 * kDescriptorLength);
  model.scorers1 = Values(9 * kDescriptorLength);
  model.mouthModel = Values(20 * 5);
  model.jawModel = Values(18 * 7);
  for (int pass = 0; pass < 2; ++pass) {
    for (int half = 0; half < 2; ++half) {
      // The output count is read from the library's bare regressor, so the weight table follows
      // it. With 10 outputs, pass 0 and half 0 would need 1440 * 2 * 10 = 28800 weights.
      const int outputs = static_cast<int>(kBareEyeGuidedRegressors[pass][half].outputs.size());
      model.eyeGuidedFeatures[pass][half] = std::vector<uint16_t>(kFeatureCounts[pass][half]);
      model.eyeGuidedWeights[pass][half] =
          std::vector<int16_t>(kFeatureCounts[pass][half] * 2 * outputs);
    }
  }
  // These lists are indexed by s, so their columns are levels 2, 3 and 4. A zero means that the
  // level goes without that table.
  constexpr int kRegressed[] = {50, 50, 24};
  constexpr int kSearched[] = {12, 12, 0};
  constexpr int kShapeModes[] = {24, 36, 0};
  constexpr int kEyeModes[] = {10, 16, 10};
  constexpr int kLipModes[] = {6, 12, 12};
  for (int s = 0; s < 3; ++s) {
    TrainedRefinement& stage = model.stages[s];
    stage.reference = Values(kCoordinates);
    stage.centroid = Values(2);
    stage.regressors = Values(kRegressed[s] * 2 * kDescriptorLength);
    stage.scorers = Values(kSearched[s] * kDescriptorLength);
    // The test is needed because of the + 1 below: zero modes would otherwise still give
    // kCoordinates values instead of an empty table. Level 2 gets 124 * 25 = 3100 values and 24
    // limits.
    if (kShapeModes[s] > 0) {
      stage.shapeModel = Values(kCoordinates * (kShapeModes[s] + 1));
      stage.limits = Values(kShapeModes[s]);
    }
    stage.eyeModel = Values(24 * (kEyeModes[s] + 1));
    stage.lipModel = Values(24 * (kLipModes[s] + 1));
    // Level 3 alone has a nose model; elsewhere the vector stays empty and WriteTables leaves it
    // out.
    if (s == 1) stage.noseModel = Values(16 * 7);
    stage.detectors = std::vector<PointDetector>(kAllDetectors.count);
  }
  model.poseA = model.poseB = Values(24);
  return model;
}

LandmarkModel TrainedModel::View() const {
  const auto eyeGuided = [&](int pass, int half) {
    const JointRegressor& bare = kBareEyeGuidedRegressors[pass][half];
    // Outputs and shift are not trained here, so they come from the bare regressor with the same
    // pass and half; the features and weights must have been trained for those outputs.
    return JointRegressor{bare.outputs, bare.shift, eyeGuidedFeatures[pass][half],
                          eyeGuidedWeights[pass][half]};
  };
  // Designated initialisers must follow the order of declaration, so a new field goes where its
  // struct declares it.
  return {
      .stage1 = {.frame = FrameOf(1, reference1, centroid1),
                 .meanShape = {meanShape, poseBasis1, poseBasis2},
                 .shapeModel = shapeModel1,
                 .shapeCentre = shapeCentre1,
                 .parameterLimits = limits1,
                 .appearanceModel = appearance,
                 .incrementMatrix = increments,
                 .incrementLimits = incrementLimits,
                 .movers = {regressors1, scorers1},
                 .mouthModel = mouthModel,
                 .jawModel = jawModel,
                 .eyeGuided = {{eyeGuided(0, 0), eyeGuided(0, 1)},
                               {eyeGuided(1, 0), eyeGuided(1, 1)}}},
      .stage2 = ViewOf(2, stages[0]),
      .stage3 = ViewOf(3, stages[1]),
      .stage4 = ViewOf(4, stages[2]),
      .poseWeightsA = poseA,
      .poseWeightsB = poseB,
  };
}

void WriteTables(const TrainedModel& model, const std::filesystem::path& folder,
                 const std::string& command) {
  // For the int32_t tables only. The eye-guided features and weights are narrower and call Array
  // directly with their own element types.
  const auto ints = [](support::TableWriter& out, const char* name, const Values& values) {
    out.Array(std::string("constexpr int32_t ") + name + "[]", values);
  };
  {
    // The enclosing braces destroy this writer before the loop below opens the next file.
    support::TableWriter out(folder / "stage1.inc", command);
    ints(out, "kAppearanceModel", model.appearance);
    constexpr const char* kNames[2][2] = {{"FirstPassUpper", "FirstPassLower"},
                                          {"LaterPassUpper", "LaterPassLower"}};
    for (int pass = 0; pass < 2; ++pass) {
      for (int half = 0; half < 2; ++half) {
        const std::string name = kNames[pass][half];
        out.Array("constexpr uint16_t k" + name + "Features[]",
                  model.eyeGuidedFeatures[pass][half]);
        out.Array("constexpr int16_t k" + name + "Weights[]", model.eyeGuidedWeights[pass][half]);
      }
    }
    ints(out, "kIncrementLimits", model.incrementLimits);
    ints(out, "kIncrementMatrix", model.increments);
    ints(out, "kMeanShape", model.meanShape);
    ints(out, "kPoseBasis1", model.poseBasis1);
    ints(out, "kPoseBasis2", model.poseBasis2);
    ints(out, "kStage1Centroid", model.centroid1);
    ints(out, "kStage1JawModel", model.jawModel);
    ints(out, "kStage1MouthModel", model.mouthModel);
    ints(out, "kStage1ParameterLimits", model.limits1);
    ints(out, "kStage1Reference", model.reference1);
    ints(out, "kStage1Regressors", model.regressors1);
    ints(out, "kStage1Scorers", model.scorers1);
    ints(out, "kStage1ShapeCentre", model.shapeCentre1);
    ints(out, "kStage1ShapeModel", model.shapeModel1);
  }
  for (int level = 2; level <= 4; ++level) {
    const TrainedRefinement& stage = model.stages[level - 2];
    const std::string prefix = "kStage" + std::to_string(level);
    support::TableWriter out(folder / ("stage" + std::to_string(level) + ".inc"), command);
    const auto named = [&](const char* suffix, const Values& values) {
      // Skips absent tables, since C++ has no arrays of length zero. With EmptyModel's sizes,
      // level 4 thus gets no Scorers, ShapeModel or ParameterLimits.
      if (!values.empty()) ints(out, (prefix + suffix).c_str(), values);
    };
    // The pose weights belong to the whole model rather than to a stage, but their place is
    // stage2.inc.
    if (level == 2) {
      ints(out, "kPoseReadoutWeightsA", model.poseA);
      ints(out, "kPoseReadoutWeightsB", model.poseB);
    }
    named("Centroid", stage.centroid);
    WriteDetectors(out, prefix + "Detectors", stage.detectors);
    named("EyeModel", stage.eyeModel);
    named("LipModel", stage.lipModel);
    named("NoseModel", stage.noseModel);
    named("ParameterLimits", stage.limits);
    named("Reference", stage.reference);
    named("Regressors", stage.regressors);
    named("Scorers", stage.scorers);
    named("ShapeModel", stage.shapeModel);
  }
}

}  // namespace mirel::tools
