/*
 * Turns the current logits into each sample's gradient and curvature for one score, which is what
 * a boosting round fits to. Age scores are coupled through a softmax and need all three age
 * logits, while a gender score needs only its own. Both kinds are then scaled by a weight that
 * evens out the groups.
 */
#include "tools/classifier/losses.h"

#include <cmath>

#include "mirel/features.h"

namespace mirel::tools {
namespace {

using classifier::kAdultScore;
using classifier::kChildScore;
using classifier::kSeniorScore;
using classifier::Score;

using AgeVector = Eigen::Array3f;  // Adult, senior, child.
using GroupWeights = std::array<double, kAgeGroupCount>;

// By AgeGroup. Seniors are too few to learn their gender from alone.
constexpr GroupWeights kAgeWeights = {1, 0.05, 1, 0.1, 1, 0.1};
// A weight of 0 zeroes both derivatives, and the booster then passes over those samples.
constexpr GroupWeights kAdultGenderWeights = {0, 0.08, 1, 0.07, 0.15, 0.15};
constexpr GroupWeights kSeniorGenderWeights = {0, 0, 1.2, 0.2, 1, 0.4};

// 1 for each class that would not be wrong.
AgeVector AllowedClasses(AgeGroup group) {
  // The groups that fall to the default may be adult or senior, but not child.
  switch (group) {
    case AgeGroup::kChild: return {0, 0, 1};
    case AgeGroup::kTeen: return {1, 0, 1};
    case AgeGroup::kAdult: return {1, 0, 0};
    case AgeGroup::kSenior: return {0, 1, 0};
    default: return {1, 1, 0};
  }
}

Derivatives AgeDerivatives(Score score, AgeGroup group, const AgeVector& logits) {
  // Subtracting the maximum keeps exp() from overflowing. The target is split among the allowed
  // classes by their present odds: a teen with three equal logits has chances of 1/3 and targets
  // of 1/2, 0 and 1/2, so the adult gradient is -1/6.
  const AgeVector odds = (logits - logits.maxCoeff()).exp();
  const AgeVector allowed = odds * AllowedClasses(group);
  const AgeVector chance = odds / odds.sum();
  Derivatives result = {chance[score] - allowed[score] / allowed.sum(),
                        chance[score] * (1 - chance[score])};

  // The library calls a face a child only when that score is above 0 and the adult score below.
  // A softmax leaves the common level free, so where it matters the two are pulled to be opposite.
  constexpr float kPull = 0.3f;
  if (score != kSeniorScore) {
    // The pull is strongest where the child is in doubt: at a chance of 0.5 it is 0.075, and adult
    // and child logits of 1 each raise both gradients by 0.15.
    const float pull = kPull * chance[kChildScore] * (1 - chance[kChildScore]);
    result.gradient += pull * (logits[kAdultScore] + logits[kChildScore]);
    result.curvature += pull;
  }
  return result;
}

Derivatives GenderDerivatives(uint32_t genderClass, float logit) {
  // The logit speaks for female: at 0, a female sample gets a gradient of -0.5 and any other 0.5.
  const float female = 1 / (1 + std::exp(-logit));
  return {female - (genderClass == GENDER_FEMALE), female * (1 - female)};
}

std::vector<float> SampleWeights(std::span<const Sample> samples, const GroupWeights& groups) {
  int counts[kAgeGroupCount][2] = {};
  const auto countOf = [&](const Labels& labels) -> int& {
    return counts[static_cast<int>(labels.age)][labels.genderClass == GENDER_FEMALE];
  };
  for (const Sample& sample : samples) ++countOf(sample.labels);
  std::vector<float> weights;
  for (const Sample& sample : samples) {
    // Each gender of an age group sums to the group's weight: at weight 1, 400 men get 1/400 each
    // and 100 women 1/100. The count is at least 1, as the sample itself is in it.
    weights.push_back(groups[static_cast<int>(sample.labels.age)] / countOf(sample.labels));
  }
  return weights;
}

}  // namespace

std::vector<Derivatives> LossDerivatives(Score score, std::span<const Sample> samples,
                                         const Logits& logits) {
  const bool isAge = score <= kChildScore;
  const GroupWeights& genderWeights =
      score == classifier::kAdultGenderScore ? kAdultGenderWeights : kSeniorGenderWeights;
  const std::vector<float> weights = SampleWeights(samples, isAge ? kAgeWeights : genderWeights);

  std::vector<Derivatives> derivatives;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Labels& labels = samples[i].labels;
    const AgeVector ages = {logits[kAdultScore][i], logits[kSeniorScore][i],
                            logits[kChildScore][i]};
    const auto [gradient, curvature] =
        isAge ? AgeDerivatives(score, labels.age, ages)
              : GenderDerivatives(labels.genderClass, logits[score][i]);
    derivatives.push_back({weights[i] * gradient, weights[i] * curvature});
  }
  return derivatives;
}

}  // namespace mirel::tools
