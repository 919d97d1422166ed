#include "classifier/model.h"

#include <span>

namespace mirel::classifier {

Scores ScorePatch(const FacePatch& patch, const ClassifierModel& model) {
  std::array<int64_t, kScoreCount> sums{};
  std::span<const ClassifierFeature> remaining = model;
  const auto addLists = [&](ConstGrayView view, const std::array<int, kScoreCount>& lengths) {
    const Gradients gradients = ComputeGradientBins(view);
    for (int k = 0; k < kScoreCount; ++k) {
      sums[k] += ScoreFeatureList(gradients, remaining.first(lengths[k]));
      remaining = remaining.subspan(lengths[k]);
    }
  };
  addLists(patch.view(), kPatchListLengths);
  addLists(ReducePatch(patch).view(), kReducedListLengths);

  Scores scores;
  for (int k = 0; k < kScoreCount; ++k) {
    scores[k] = SaturateToInt32((sums[k] + kScoreConstants[k]) >> 1);
  }
  return scores;
}

}  // namespace mirel::classifier
