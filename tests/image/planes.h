// Made-up planes and pictures for the tests of the image core.
#pragma once

#include <random>
#include <vector>

#include "base/heap.h"
#include "image/plane.h"
#include "tests/testing.h"

namespace mirel::test {

using Samples = std::vector<int>;

// A plane of sample(x, y).
template <typename Sample>
GrayImage MakePlane(Size size, Sample sample) {
  // The planes come from the default heap, so making them neither counts in a test's own heap nor
  // uses up one of its failing allocations.
  GrayImage plane = GrayImage::Allocate(DefaultHeap(), size);
  for (int y = 0; y < size.height; ++y) {
    // The cast keeps the low eight bits. Samples are asked for row by row, an order on which
    // NoisePlane relies to be repeatable.
    for (int x = 0; x < size.width; ++x) plane.at(x, y) = static_cast<uint8_t>(sample(x, y));
  }
  return plane;
}

inline GrayImage FlatPlane(Size size, uint8_t value) {
  return GrayImage::Filled(DefaultHeap(), size, value);
}

// The standard fixes the generator's sequence, so a seed gives the same plane on every platform.
inline GrayImage NoisePlane(Size size, unsigned seed = 1) {
  std::mt19937 random(seed);
  return MakePlane(size, [&](int, int) { return random(); });
}

// One character for each sample.
inline GrayImage TextPlane(const std::vector<std::string>& rows) {
  // The first row sets the width: there must be one, and the others must not be shorter.
  return MakePlane({static_cast<int>(rows[0].size()), static_cast<int>(rows.size())},
                   [&](int x, int y) { return rows[y][x]; });
}

inline Samples SamplesOf(ConstGrayView plane) {
  Samples samples;
  for (int y = 0; y < plane.height; ++y) {
    // Takes only the visible width, so planes of different strides compare equal.
    samples.insert(samples.end(), plane.row(y), plane.row(y) + plane.width);
  }
  return samples;
}

inline support::Picture NoisePicture(Size size) {
  std::mt19937 random(7);
  const auto byte = [&] { return static_cast<uint8_t>(random()); };
  support::Picture picture(size.width, size.height);
  // Braces fix the order of the three calls from left to right; function arguments would not.
  for (support::Rgba& pixel : picture.pixels) pixel = {byte(), byte(), byte()};
  return picture;
}

}  // namespace mirel::test
