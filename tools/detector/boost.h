// Real-valued boosting of lookup-table weak classifiers over the library's own evaluators, with
// soft-cascade thresholds from the positives' running sums.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "detector/cascade/features.h"
#include "detector/cascade/integral_image.h"
#include "tools/detector/samples.h"

namespace mirel::tools {

struct Feature {
  uint8_t kind;
  uint8_t x;
  uint8_t y;
  uint8_t w;  // Rectangle kinds only.
  uint8_t h;
  uint8_t shift;
};

int Bins(const Feature& feature);

struct WeakLearner {
  Feature feature;
  std::vector<double> table;  // Half the log-odds of each bin.
  double loss;                // The normaliser Z when it was chosen.
};

// A real-valued cascade: the learners in order and the reject threshold after each.
struct RealCascade {
  std::vector<WeakLearner> learners;
  std::vector<double> thresholds;
  std::vector<std::vector<uint8_t>> positiveIndices;  // Of the training positives, per learner.
  std::vector<std::vector<uint8_t>> heldOutIndices;   // Of the held-out positives, per learner.
};

// The window of a sample, ready for the evaluators: the patch's integral images and the
// classification state of the scan.
class SampleWindow {
 public:
  // False when window classification would refuse the window for its contrast.
  bool Load(const Sample& sample, int baseWindow);
  // Over the window of `size` at (x, y) of an integral image built elsewhere.
  bool Load(const detector::IntegralImage& sum, const detector::IntegralImage& squares, int x,
            int y, uint32_t scale, int baseWindow, uint32_t flatnessShift = kBrightFlatness);

  int Index(const Feature& feature) const;
  const detector::WindowContext& context() const { return context_; }

 private:
  std::vector<uint32_t> sum_;
  std::vector<uint32_t> squares_;
  detector::IntegralImage sumImage_;
  detector::IntegralImage squaresImage_;
  detector::WindowContext context_{};
};

// The squared-sum shift of the analysis frames (320 pixels on the longer side).
inline constexpr uint32_t kFrameSquaredShift = 1;

// The running sum of the cascade's first `count` learners, or nothing when a threshold rejects
// the window.
bool PassesCascade(const RealCascade& cascade, size_t count, const SampleWindow& window,
                   double* sum);

struct BoostPlan {
  int baseWindow = 22;
  std::vector<int> rectKinds = {9, 10, 11, 12, 13};
  int rectCount = 100;
  int censusCount = 60;
  int rectCandidates = 3000;  // Drawn anew every round.
  int censusCandidates = 3600;
  double finalMiss = 0.03;  // Of the training positives, rejected by the whole cascade.
  std::vector<int> miningRounds = {2, 4, 8, 14, 22, 32, 46, 64, 90, 110, 130, 150};
  uint32_t seed = 1;
  // Every this-many-th photograph's positives are not trained on, but set the thresholds of the
  // early learners; 0 trains on all.
  uint32_t holdOutEvery = 0;
};

// Negatives that pass the cascade's first `count` learners, `wanted` of them.
using Miner =
    std::function<std::vector<Sample>(const RealCascade& cascade, size_t count, size_t wanted)>;

RealCascade Boost(const BoostPlan& plan, const std::vector<Sample>& positives, size_t negatives,
                  const Miner& mine);

// Thresholds for the learners in the given order: threshold k is the least running sum k over
// the positives that the whole cascade accepts; the final one lets all but `miss` through.
std::vector<double> PositiveThresholds(const std::vector<WeakLearner>& learners,
                                       const std::vector<std::vector<uint8_t>>& indices,
                                       double miss);

}  // namespace mirel::tools
