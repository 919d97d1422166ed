// What the model measures: the share that one edge direction has of the gradient in a rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "classifier/face_patch.h"

namespace mirel::classifier {

// Of 20 degrees each, over the gradient's direction modulo 180; bin 4 points along the rows.
inline constexpr int kOrientationBins = 9;

// Both planes have the patch's side as their stride.
struct Gradients {
  int side;
  std::array<uint16_t, kPatchSide * kPatchSide> magnitudes;
  std::array<uint8_t, kPatchSide * kPatchSide> bins;
};

// By central differences, of a square of at most kPatchSide. Pixels outside it count as 0.
Gradients ComputeGradientBins(ConstGrayView patch);

// Adds (share > threshold ? bonus : 0) + share * weight / 32 to a score.
struct ClassifierFeature {
  uint16_t start;  // Of the rectangle: row * side + column.
  int8_t width;
  int8_t height;
  uint8_t bin;
  uint8_t reserved;
  uint16_t threshold;  // Q16.
  int16_t bonus;
  int16_t weight;
};
static_assert(sizeof(ClassifierFeature) == 12);

inline constexpr int kFeatureWeightBits = 5;

// own / total in Q16; 0 where there is no gradient.
constexpr int32_t GradientShare(uint32_t own, uint32_t total) {
  return total == 0 ? 0 : static_cast<int32_t>((uint64_t{own} << 16) / total);
}

int32_t ScoreFeatureList(const Gradients& gradients, std::span<const ClassifierFeature> list);

}  // namespace mirel::classifier
