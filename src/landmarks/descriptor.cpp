#include "landmarks/descriptor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mirel::landmarks {
namespace {

constexpr int kBins = 8;
constexpr int kCellsPerSide = 3;
constexpr int kCellSide = 4;
constexpr int kCellStep = 3;  // Neighbouring cells share a row or a column.
constexpr int kWindowArea = kWindowSide * kWindowSide;

// A gradient's code has these bits, which tell its direction without an angle.
constexpr int kRightward = 16;
constexpr int kUpward = 8;
constexpr int kMostlyAcross = 4;  // |dx| > |dy|
constexpr int kNearAxis = 2;      // One component is more than twice the other.

// The sector, of 24 counter-clockwise ones, of each code >> 1. Both binnings join the two sectors
// next to an axis, so the outer one stands for both.
constexpr uint8_t kSectorOfCode[16] = {15, 16, 14, 13, 8, 7, 9, 10, 20, 19, 21, 22, 3, 4, 2, 1};

using BinTable = std::array<uint8_t, 32>;

consteval BinTable MakeBinTable(Binning binning) {
  constexpr uint8_t kBinOnAxes[24] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4,
                                      4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 0, 0};
  BinTable table{};
  for (size_t code = 0; code < table.size(); ++code) {
    const int sector = kSectorOfCode[code >> 1];
    table[code] = binning == Binning::kBetweenAxes ? sector / 3 : kBinOnAxes[sector];
  }
  return table;
}

constexpr BinTable kOrientationBinTable[] = {MakeBinTable(Binning::kBetweenAxes),
                                             MakeBinTable(Binning::kOnAxes)};

// Indexed like the window; what stands on its border is meaningless.
struct Gradients {
  std::array<uint16_t, kWindowArea> code;
  std::array<uint16_t, kWindowArea> magnitude;
};

// The rows are laid end to end, which makes one long loop that vectorises.
void MeasureGradients(ConstGrayView window, Gradients& gradients) {
  uint8_t pixels[kWindowArea];
  for (int y = 0; y < kWindowSide; ++y) {
    std::memcpy(pixels + y * kWindowSide, window.row(y), kWindowSide);
  }
  for (int i = kWindowSide; i < kWindowArea - kWindowSide; ++i) {
    const int16_t dx = pixels[i + 1] - pixels[i - 1];
    const int16_t dy = pixels[i - kWindowSide] - pixels[i + kWindowSide];
    const int16_t across = std::abs(dx);
    const int16_t up = std::abs(dy);
    const int16_t larger = across > up ? across : up;
    const int16_t smaller = across > up ? up : across;
    gradients.code[i] = (dx > 0 ? kRightward : 0) | (dy > 0 ? kUpward : 0) |
                        (across > up ? kMostlyAcross : 0) |
                        (larger - smaller > smaller ? kNearAxis : 0);
    gradients.magnitude[i] = across + up - (smaller >> 1);
  }
}

// v = (v << 16) / total, in its low 16 bits. The total is below 2^16, which makes the
// multiplication by a rounded-up Q48 reciprocal exact.
void Normalise(OrientationDescriptor& descriptor) {
  uint32_t total = 0;
  for (const uint16_t value : descriptor) total += value;
  if (total == 0) return;
  const uint64_t reciprocal = (uint64_t{1} << 48) / total + 1;
  for (uint16_t& value : descriptor) value = static_cast<uint16_t>((value * reciprocal) >> 32);
}

}  // namespace

OrientationDescriptor ComputeOrientationHistogram(ConstGrayView window, Binning binning) {
  Gradients gradients;
  MeasureGradients(window, gradients);

  const BinTable& binOfCode = kOrientationBinTable[static_cast<int>(binning)];
  OrientationDescriptor descriptor{};
  // The cells are innermost, so that consecutive additions never wait for the same bin.
  for (int y = 1; y <= kCellSide; ++y) {
    for (int x = 1; x <= kCellSide; ++x) {
      for (int cell = 0; cell < kCellsPerSide * kCellsPerSide; ++cell) {
        const int i = (y + cell / kCellsPerSide * kCellStep) * kWindowSide + x +
                      cell % kCellsPerSide * kCellStep;
        descriptor[cell * kBins + binOfCode[gradients.code[i]]] += gradients.magnitude[i];
      }
    }
  }
  Normalise(descriptor);
  return descriptor;
}

OrientationDescriptor DescribePoint(ConstGrayView patch, Point point, Binning binning) {
  constexpr int kReach = 5;
  const int left = std::clamp((point.x >> 10) - kReach, 0, patch.width - kWindowSide);
  const int top = std::clamp((point.y >> 10) - kReach, 0, patch.height - kWindowSide);
  return ComputeOrientationHistogram(patch.crop({left, top, kWindowSide, kWindowSide}), binning);
}

}  // namespace mirel::landmarks
