// Histograms of gradient directions, on windows whose gradient is the same everywhere.
#include "landmarks/descriptor.h"

#include <array>
#include <numeric>

#include "tests/testing.h"

namespace mirel::landmarks {
namespace {

using Window = std::array<uint8_t, kWindowSide * kWindowSide>;

// Brighter by `right` a pixel to the right and by `up` a pixel upward.
Window Ramp(int right, int up) {
  // Both slopes are constant, so the window has a single gradient direction. Rows run downward,
  // which is why `up` is subtracted: with 10 right and 3 up, the pixel at (0, 0) is 128 - 60 + 18
  // = 86. The slopes must stay small enough for 0 to 255, or the cast wraps and breaks the ramp.
  Window window;
  for (int y = 0; y < kWindowSide; ++y) {
    for (int x = 0; x < kWindowSide; ++x) {
      window[y * kWindowSide + x] = static_cast<uint8_t>(128 + right * (x - 6) - up * (y - 6));
    }
  }
  return window;
}

ConstGrayView ViewOf(const Window& window) {
  return {window.data(), kWindowSide, kWindowSide, kWindowSide};
}

TEST(OrientationHistogram, PutsEachDirectionIntoItsBinInEveryCell) {
  struct Case {
    int right;
    int up;
    int binBetweenAxes;
    int binOnAxes;
  };
  // Angles run counterclockwise from the right. A ramp of 10 right and 6 up points at about 31
  // degrees: bin 0 where bins span 45 degrees from an axis, but bin 1 where they are centred on
  // the axes, because 31 is past 22.5.
  constexpr Case kCases[] = {
      {10, 0, 7, 0},  {-10, 0, 4, 4}, {0, 10, 2, 2},
      {0, -10, 5, 6}, {10, 10, 1, 1}, {10, 3, 0, 0},  // Within a quarter of the axis.
      {10, 6, 0, 1},                                  // Between a quarter and a half.
      {3, 10, 1, 2},  {-10, 6, 3, 3},
  };
  for (const Case& c : kCases) {
    const Window window = Ramp(c.right, c.up);
    for (const Binning binning : {Binning::kBetweenAxes, Binning::kOnAxes}) {
      const int bin = binning == Binning::kBetweenAxes ? c.binBetweenAxes : c.binOnAxes;
      const OrientationDescriptor descriptor = ComputeOrientationHistogram(ViewOf(window), binning);
      // Eight bins per cell, cell after cell, so `i % 8` is the bin. The expected share, 65536 /
      // 9, truncates to 7281.
      for (int i = 0; i < kDescriptorLength; ++i) {
        // All nine cells hold the same magnitude, in one bin.
        EXPECT_EQ(descriptor[i], i % 8 == bin ? 65536 / 9 : 0)
            << "ramp " << c.right << ", " << c.up << " value " << i;
      }
    }
  }
}

// With no gradient anywhere the total magnitude is zero, so there is nothing to take shares of.
TEST(OrientationHistogram, IsZeroForAFlatWindow) {
  Window flat;
  flat.fill(77);
  const OrientationDescriptor descriptor =
      ComputeOrientationHistogram(ViewOf(flat), Binning::kBetweenAxes);
  EXPECT_EQ(std::accumulate(descriptor.begin(), descriptor.end(), 0), 0);
}

TEST(OrientationHistogram, SharesSumToOneOnRealTexture) {
  Window noise;
  uint32_t state = 12345;
  // The fixed seed repeats the same noise in each run. The state wraps modulo 2^32, and the top
  // byte is taken because the low bits of such a generator have short periods.
  for (uint8_t& pixel : noise)
    pixel = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
  const OrientationDescriptor descriptor =
      ComputeOrientationHistogram(ViewOf(noise), Binning::kOnAxes);
  const int total = std::accumulate(descriptor.begin(), descriptor.end(), 0);
  // Each share is rounded down and loses less than one, so the sum may fall short by at most one
  // per value.
  EXPECT_LE(total, 65536);
  EXPECT_GE(total, 65536 - kDescriptorLength);
}

TEST(DescribePoint, KeepsItsWindowInsideThePatch) {
  constexpr int kSide = 32;
  std::array<uint8_t, kSide * kSide> pixels;
  for (int i = 0; i < kSide * kSide; ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 251);
  const ConstGrayView patch = {pixels.data(), kSide, kSide, kSide};
  const auto windowAt = [&](int x, int y) {
    return ComputeOrientationHistogram(patch.crop({x, y, kWindowSide, kWindowSide}),
                                       Binning::kBetweenAxes);
  };
  const auto describe = [&](int x, int y) {
    return DescribePoint(patch, {x << 10, y << 10}, Binning::kBetweenAxes);
  };
  // The window starts five pixels before the point, then is clamped: (-3, 2) would start at (-8,
  // -3) and moves to (0, 0).
  EXPECT_EQ(describe(10, 12), windowAt(5, 7));
  EXPECT_EQ(describe(-3, 2), windowAt(0, 0));
  // After the shift in `describe` these are -2^30 and 2^30, still within 32 bits.
  EXPECT_EQ(describe(-1 << 20, 1 << 20), windowAt(0, kSide - kWindowSide));
  EXPECT_EQ(describe(kSide, kSide - 1), windowAt(kSide - kWindowSide, kSide - kWindowSide));
}

}  // namespace
}  // namespace mirel::landmarks
