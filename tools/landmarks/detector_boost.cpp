/*
 * Draws a pool of random rectangle tests, records each test's ratio on labelled template
 * positions, and boosts a weighted sum of thresholded tests from those records. Add and Append
 * gather the samples, and Boost then reads them all at once. The ratios form one flat table with a
 * row of pool size per sample, so the pool's order and length must not change once samples are in.
 */
#include "tools/landmarks/detector_boost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "support/random.h"

namespace mirel::tools {
namespace {

using landmarks::kFeaturesPerDetector;
using landmarks::PointDetector;
using landmarks::PointFeature;

constexpr int kTemplateSide = 11;  // The landmark is its middle pixel.
constexpr float kNever = -std::numeric_limits<float>::infinity();

// The integer whose test "share <= ratio" passes exactly from `cut` up, as a threshold.
int32_t ThresholdFor(double cut) {
  // A stored threshold t >= 0 stands for share t + 1 and a negative one for itself, so share 0
  // cannot be stored and becomes 1. A cut of 2.3 gives share 3, stored as 2; -0.5 gives 0, then 1,
  // stored as 0; -2.5 gives -2, stored as it is.
  auto share = static_cast<int32_t>(std::ceil(std::clamp(cut, -65536.0, 65536.0)));
  if (share == 0) share = 1;
  return share > 0 ? share - 1 : share;
}

}  // namespace

DetectorSamples::DetectorSamples(int poolSize, uint32_t seed) {
  support::Random random(seed, 0);
  while (static_cast<int>(pool_.size()) < poolSize) {
    PointFeature feature = {};
    feature.type = static_cast<uint8_t>(1 + random.Below(4));
    feature.x = static_cast<uint16_t>(random.Below(kTemplateSide - 2));
    feature.y = static_cast<uint16_t>(random.Below(kTemplateSide - 2));
    feature.width = static_cast<uint16_t>(2 + random.Below(kTemplateSide - 1 - feature.x));
    feature.height = static_cast<uint16_t>(2 + random.Below(kTemplateSide - 1 - feature.y));
    if (feature.type == PointFeature::kThirds && feature.width < 3) continue;
    pool_.push_back(feature);
  }
}

void DetectorSamples::Add(const uint32_t* integral, int size, Point corner, bool positive) {
  for (const PointFeature& feature : pool_) {
    const bool fits = corner.x >= 0 && corner.y >= 0 &&
                      corner.x + feature.x + feature.width + 1 < size &&
                      corner.y + feature.y + feature.height + 1 < size;
    // A test that does not fit, or whose sum is 0, still fills its place in the row, with a ratio
    // that fails every threshold.
    float ratio = kNever;
    if (fits) {
      const auto [sum, contrast] =
          landmarks::MeasureRectFeature(integral + corner.y * size + corner.x, size, feature);
      if (sum > 0) ratio = static_cast<float>(contrast * 32768.0 / sum);
    }
    ratios_.push_back(ratio);
  }
  labels_.push_back(positive);
}

// Both pools must match test for test, since the rows are joined without them.
void DetectorSamples::Append(const DetectorSamples& other) {
  ratios_.insert(ratios_.end(), other.ratios_.begin(), other.ratios_.end());
  labels_.insert(labels_.end(), other.labels_.begin(), other.labels_.end());
}

PointDetector Boost(const DetectorSamples& samples) {
  const int count = samples.count();
  const int poolSize = static_cast<int>(samples.pool_.size());
  PointDetector detector = {};
  if (count == 0) return detector;

  // Each test's samples from the lowest ratio up.
  std::vector<std::vector<int>> order(poolSize);
  for (int f = 0; f < poolSize; ++f) {
    order[f].resize(count);
    std::iota(order[f].begin(), order[f].end(), 0);
    std::ranges::sort(order[f], {},
                      [&](int i) { return samples.ratios_[size_t(i) * poolSize + f]; });
  }
  const int positives = static_cast<int>(std::ranges::count(samples.labels_, 1));
  std::vector<double> weights(count);
  for (int i = 0; i < count; ++i) {
    // Each class starts with half the weight, however rare it is: 10 positives get 0.05 each, 990
    // negatives about 0.0005.
    weights[i] = samples.labels_[i] ? 0.5 / positives : 0.5 / std::max(1, count - positives);
  }

  double bias = 0;
  constexpr double kWeightScale = 1000;
  for (int round = 0; round < kFeaturesPerDetector; ++round) {
    double positiveTotal = 0;
    double negativeTotal = 0;
    for (int i = 0; i < count; ++i)
      (samples.labels_[i] ? positiveTotal : negativeTotal) += weights[i];
    // Passing from a cut up says "landmark" or, turned, "not the landmark".
    double bestError = 0.5;
    int bestFeature = -1;
    double bestCut = 0;
    bool bestTurned = false;
    for (int f = 0; f < poolSize; ++f) {
      double positiveBelow = 0;
      double negativeBelow = 0;
      const auto ratioAt = [&](int k) {
        return samples.ratios_[size_t(order[f][k]) * poolSize + f];
      };
      for (int k = 1; k < count; ++k) {
        const int previous = order[f][k - 1];
        (samples.labels_[previous] ? positiveBelow : negativeBelow) += weights[previous];
        const float below = ratioAt(k - 1);
        const float above = ratioAt(k);
        // No cut can part equal ratios, but the weight of the lower sample has already been
        // counted for the next cut.
        if (above == below) continue;
        const double error = (negativeTotal - negativeBelow) + positiveBelow;
        const double turnedError = positiveTotal + negativeTotal - error;
        // A midpoint with minus infinity would itself be infinite, so this cut sits 1 below the
        // first measured ratio.
        const double cut = below == kNever ? above - 1.0 : 0.5 * (below + above);
        if (error < bestError) {
          bestError = error;
          bestFeature = f;
          bestCut = cut;
          bestTurned = false;
        }
        if (turnedError < bestError) {
          bestError = turnedError;
          bestFeature = f;
          bestCut = cut;
          bestTurned = true;
        }
      }
    }
    if (bestFeature < 0) break;

    PointFeature& chosen = detector.features[round];
    chosen = samples.pool_[bestFeature];
    chosen.threshold = ThresholdFor(bestCut);
    // A perfect test would otherwise get an infinite alpha; 1e-6 caps it near 6.9.
    const double error = std::clamp(bestError / (positiveTotal + negativeTotal), 1e-6, 0.499);
    const double alpha = 0.5 * std::log((1 - error) / error);
    // Weight and bias together make plus or minus alpha: at error 0.2 alpha is 0.693, the weight
    // 1386 and the bias share -693, so passing yields 693 and failing -693. A turned test swaps
    // the signs.
    chosen.weight = static_cast<int32_t>(std::lround((bestTurned ? -2 : 2) * alpha * kWeightScale));
    bias += (bestTurned ? 1 : -1) * alpha * kWeightScale;

    // The test as the library runs it, with its integer threshold.
    const int32_t share = chosen.threshold >= 0 ? chosen.threshold + 1 : chosen.threshold;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
      // Rounding the cut up can move a sample across it, so the weights follow the integer test:
      // for a cut of 102.5 the share is 103, and a ratio of 102.7 fails.
      const bool passes = samples.ratios_[size_t(i) * poolSize + bestFeature] >= share;
      const bool saysLandmark = passes != bestTurned;
      const bool right = saysLandmark == (samples.labels_[i] != 0);
      weights[i] *= std::exp(right ? -alpha : alpha);
      sum += weights[i];
    }
    // The weights must sum to 1 again, as the next round takes an error of 0.5 for chance.
    for (double& weight : weights) weight /= sum;
  }
  detector.bias = static_cast<int32_t>(std::lround(bias));
  return detector;
}

}  // namespace mirel::tools
