#include "classifier/features.h"

#include <algorithm>
#include <cstdlib>

namespace mirel::classifier {
namespace {

uint8_t OrientationBin(int dx, int dy) {
  // The least slope, in Q13, of bins 1 to 8: the tangents of -70, -50 ... 70 degrees.
  constexpr int kLeastSlopes[] = {-22506, -9762, -4729, -1443, 1445, 4731, 9764, 22508};
  if (dx == 0) return dy >= 0 ? kOrientationBins - 1 : 0;
  const int slope = dy * 8192 / dx;
  uint8_t bin = 0;
  for (const int least : kLeastSlopes) bin += slope >= least;
  return bin;
}

// Close to the Euclidean length: the longer leg and half the shorter.
uint16_t Magnitude(int dx, int dy) {
  const int across = std::abs(dx);
  const int down = std::abs(dy);
  return static_cast<uint16_t>(std::max(across, down) + std::min(across, down) / 2);
}

int32_t ShareInRectangle(const Gradients& gradients, const ClassifierFeature& feature) {
  uint32_t own = 0;
  uint32_t total = 0;
  for (int y = 0; y < feature.height; ++y) {
    const int first = feature.start + y * gradients.side;
    const uint16_t* magnitudes = &gradients.magnitudes[first];
    const uint8_t* bins = &gradients.bins[first];
    for (int x = 0; x < feature.width; ++x) {
      total += magnitudes[x];
      own += magnitudes[x] * (bins[x] == feature.bin);
    }
  }
  return GradientShare(own, total);
}

}  // namespace

Gradients ComputeGradientBins(ConstGrayView patch) {
  const int side = patch.width;
  Gradients gradients;
  gradients.side = side;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int dx = (x + 1 < side ? patch.at(x + 1, y) : 0) - (x > 0 ? patch.at(x - 1, y) : 0);
      const int dy = (y + 1 < side ? patch.at(x, y + 1) : 0) - (y > 0 ? patch.at(x, y - 1) : 0);
      gradients.magnitudes[y * side + x] = Magnitude(dx, dy);
      gradients.bins[y * side + x] = OrientationBin(dx, dy);
    }
  }
  return gradients;
}

int32_t ScoreFeatureList(const Gradients& gradients, std::span<const ClassifierFeature> list) {
  int64_t score = 0;
  for (const ClassifierFeature& feature : list) {
    const int32_t share = ShareInRectangle(gradients, feature);
    if (share > feature.threshold) score += feature.bonus;
    score += (share * feature.weight) >> kFeatureWeightBits;
  }
  return SaturateToInt32(score);
}

}  // namespace mirel::classifier
