// Chooses the cascades' score scales and final thresholds for what the whole detection decides:
// each candidate setting runs the real still detection (its grid, confirmation ring, sums,
// verification, grouping and eyes) on the held-out train photographs and the train backgrounds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "detector/cascade/cascade.h"
#include "image/image.h"
#include "mirel/types.h"
#include "support/dataset.h"
#include "tools/detector/cascade_tables.h"

namespace mirel::tools {

// Quantised cascades laid out as the detector reads its built-in ones.
class TrialCascades {
 public:
  explicit TrialCascades(const std::vector<IntegerCascade>& pairs);
  TrialCascades(const TrialCascades&) = delete;
  TrialCascades& operator=(const TrialCascades&) = delete;

  const detector::CascadePair* pairs() const { return pairs_.data(); }

 private:
  void Lay(const IntegerCascade& cascade, const IntegerOrder& order, size_t slot,
           const std::vector<int>& offset, const int16_t* lookups);

  std::vector<std::vector<int16_t>> lookups_;
  std::array<std::vector<detector::RectWeakClassifier>, 2 * detector::kCascadePairs> rects_;
  std::array<std::vector<detector::CensusWeakClassifier>, 2 * detector::kCascadePairs> census_;
  std::array<detector::CascadePair, detector::kCascadePairs> pairs_{};
};

// A picture as the engine's detection sees it: its copy of at most 320 pixels, in YUYV, and the
// faces to find, in the copy's pixels.
struct TuningPicture {
  Image copy;
  std::vector<support::LabelledFace> faces;
  bool small = false;  // A photograph drawn small into a background.
};

struct TuningSet {
  std::vector<TuningPicture> photographs;  // Held out, as they are and drawn small.
  std::vector<TuningPicture> backgrounds;  // Of the train split.
};

// The photographs of the train split whose faces every `every`-th photograph holds out, with a
// copy of each drawn small into a train background, and the train backgrounds.
TuningSet LoadTuningSet(uint32_t every, uint32_t seed);

struct TuningScore {
  double found = 0;       // Share of the faces of the photographs as they are.
  double smallFound = 0;  // Share of the faces drawn small.
  double boxesFit = 0;    // Of the faces found as they are, by a box that fits.
  double falseFaces = 0;  // A background.

  // The faces as they are count three times those drawn small.
  double Recall() const { return (3 * found + smallFound) / 4; }

  // What the search weighs: the recall, less 0.3 points for every 0.01 false faces a background,
  // and far more for those beyond the budget and for boxes that fit less often than `leastFit`.
  double Worth(double budget, double leastFit) const {
    constexpr double kFalseFaceCost = 0.3;
    constexpr double kOverBudgetCost = 10;
    return Recall() - kFalseFaceCost * falseFaces -
           kOverBudgetCost * std::max(0.0, falseFaces - budget) -
           kOverBudgetCost * std::max(0.0, leastFit - boxesFit);
  }
};

TuningScore Measure(const TuningSet& set, const detector::CascadePair* cascades);

// The settings of the score mapping that the search moves.
struct ScoreMapping {
  double smallMiss;     // Held-out positives that the 14-pixel cascade rejects in all.
  double largeMiss;     // The same for the 22-pixel cascades.
  double smallScale;    // Factor on the 14-pixel cascade's score scale.
  double largeScale;    // The same for the 22-pixel cascades.
  double earlyMiss;     // Of those that pass, rejected by the early thresholds.
  double sideMiss = 0;  // Like largeMiss, for the half-profile and profile cascades; 0: largeMiss.
};

// The face pairs quantised with a mapping.
std::vector<IntegerCascade> QuantisePairs(const std::vector<RealCascade>& cascades,
                                          const ScoreMapping& mapping);

// The mapping worth most with false faces within `budget` a background, from `start`, one setting
// at a time: the 14-pixel cascade's first, whose windows give most false faces. Its boxes fit the
// faces as often as those of `reference` less `fitLoss`: the landmarks start from them.
ScoreMapping SearchScoreMapping(const std::vector<RealCascade>& cascades, const TuningSet& set,
                                const ScoreMapping& reference, const ScoreMapping& start,
                                double budget, double fitLoss);

}  // namespace mirel::tools
