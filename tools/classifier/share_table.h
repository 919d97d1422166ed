// The library's gradient shares for any rectangle in constant time, from integral histograms.
#pragma once

#include <Eigen/Core>
#include <array>

#include "classifier/features.h"

namespace mirel::tools {

// A rectangle of the patch or of its reduction.
struct Region {
  bool reduced;
  Rect rect;

  int patchSide() const { return reduced ? classifier::kReducedSide : classifier::kPatchSide; }
};

// The gradients of both sizes of a patch, packed to keep many of them in memory.
class PackedGradients {
 public:
  PackedGradients() = default;
  explicit PackedGradients(const classifier::FacePatch& patch) {
    Pack(classifier::ComputeGradientBins(patch.view()), 0);
    Pack(classifier::ComputeGradientBins(ReducePatch(patch).view()), kFirstReducedCell);
  }

  struct Cell {
    uint16_t magnitude : 12;
    uint16_t bin : 4;
  };
  const Cell* cells(bool reduced) const { return &cells_[reduced ? kFirstReducedCell : 0]; }

 private:
  static constexpr int kFirstReducedCell = Square(classifier::kPatchSide);

  void Pack(const classifier::Gradients& gradients, int first) {
    for (int i = 0; i < Square(gradients.side); ++i) {
      cells_[first + i] = {gradients.magnitudes[i], gradients.bins[i]};
    }
  }

  std::array<Cell, kFirstReducedCell + Square(classifier::kReducedSide)> cells_;
};

class ShareTable {
 public:
  // A sum for each bin, then their total, padded to whole vectors.
  static constexpr int kLanes = 12;
  using Histogram = Eigen::Array<float, kLanes, 1>;  // The sums are exact: they stay below 2^24.

  ShareTable() {
    corners_.fill(Histogram::Zero());
    units_.fill(Histogram::Zero());
    for (int bin = 0; bin < classifier::kOrientationBins; ++bin) {
      units_[bin][bin] = units_[bin][kTotalLane] = 1;
    }
  }

  void Load(const PackedGradients& gradients) {
    Integrate(gradients, false, classifier::kPatchSide);
    Integrate(gradients, true, classifier::kReducedSide);
  }

  // In Q16, as the library has it.
  int32_t Share(const Region& region, int bin) const {
    const Histogram sums = Sums(region);
    return classifier::GradientShare(static_cast<int>(sums[bin]),
                                     static_cast<int>(sums[kTotalLane]));
  }

  // All bins at once, in 0..1.
  Histogram Shares(const Region& region) const {
    const Histogram sums = Sums(region);
    return sums * (1 / std::max(sums[kTotalLane], 1.0f));
  }

 private:
  static constexpr int kTotalLane = classifier::kOrientationBins;
  static constexpr int kStride = classifier::kPatchSide + 1;

  // The reduced patch's corners lie below the patch's.
  static int CornerIndex(bool reduced, int x, int y) {
    return (y + (reduced ? kStride : 0)) * kStride + x;
  }

  void Integrate(const PackedGradients& gradients, bool reduced, int side) {
    const PackedGradients::Cell* cell = gradients.cells(reduced);
    for (int y = 1; y <= side; ++y) {
      Histogram rowSum = Histogram::Zero();
      Histogram* corner = &corners_[CornerIndex(reduced, 1, y)];
      for (int x = 0; x < side; ++x, ++cell, ++corner) {
        rowSum += units_[cell->bin] * static_cast<float>(cell->magnitude);
        *corner = corner[-kStride] + rowSum;
      }
    }
  }

  Histogram Sums(const Region& region) const {
    const Histogram* top = &corners_[CornerIndex(region.reduced, region.rect.x, region.rect.y)];
    const Histogram* bottom = top + region.rect.height * kStride;
    return bottom[region.rect.width] - bottom[0] - top[region.rect.width] + top[0];
  }

  std::array<Histogram, kStride*(kStride + classifier::kReducedSide + 1)> corners_;
  std::array<Histogram, classifier::kOrientationBins> units_;  // What a magnitude of 1 adds.
};

}  // namespace mirel::tools
