// Boosts a point detector: 35 rectangle tests, chosen by discrete AdaBoost from a pool of random
// ones, that score a template highest where its reference pixel lies on the landmark.
#pragma once

#include <cstdint>
#include <vector>

#include "landmarks/point_detector.h"

namespace mirel::tools {

// A pool of candidate tests, and what each gave on each sample.
class DetectorSamples {
 public:
  DetectorSamples(int poolSize, uint32_t seed);

  const std::vector<landmarks::PointFeature>& pool() const { return pool_; }

  // The template with its corner at `corner` of the integral image, which is `size` wide and high.
  void Add(const uint32_t* integral, int size, Point corner, bool positive);

  void Append(const DetectorSamples& other);

  int count() const { return static_cast<int>(labels_.size()); }

 private:
  friend landmarks::PointDetector Boost(const DetectorSamples& samples);

  std::vector<landmarks::PointFeature> pool_;
  std::vector<float> ratios_;  // Sample after sample, contrast * 2^15 / sum of each test.
  std::vector<uint8_t> labels_;
};

landmarks::PointDetector Boost(const DetectorSamples& samples);

}  // namespace mirel::tools
