// The tables of a landmark model as the trainer builds them, and the view of them that the
// library runs on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "landmarks/model.h"

namespace mirel::tools {

using Values = std::vector<int32_t>;

struct TrainedRefinement {
  Values reference;
  Values centroid;
  Values regressors;
  Values scorers;
  Values shapeModel;
  Values limits;
  Values eyeModel;
  Values noseModel;
  Values lipModel;
  std::vector<landmarks::PointDetector> detectors;
};

struct TrainedModel {
  Values meanShape;
  Values poseBasis1;
  Values poseBasis2;
  Values reference1;
  Values centroid1;
  Values shapeModel1;
  Values shapeCentre1;
  Values limits1;
  Values appearance;
  Values increments;
  Values incrementLimits;
  Values regressors1;
  Values scorers1;
  Values mouthModel;
  Values jawModel;
  std::vector<uint16_t> eyeGuidedFeatures[2][2];
  std::vector<int16_t> eyeGuidedWeights[2][2];
  TrainedRefinement stages[3];  // Levels 2, 3 and 4.
  Values poseA;
  Values poseB;

  landmarks::LandmarkModel View() const;
};

// Sized and zeroed as the library's layout asks.
TrainedModel EmptyModel();

// Writes stage1.inc to stage4.inc in the layout of the built-in tables.
void WriteTables(const TrainedModel& model, const std::filesystem::path& folder,
                 const std::string& command);

}  // namespace mirel::tools
