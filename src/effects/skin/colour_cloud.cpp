/*
 * Learns which colours count as a face's skin from the pixels of its rectangle. Measure takes
 * their mean and principal axes in YUV, keeps two axes, and walks the pixels again to set how far
 * from the mean skin may lie along each. AllowForDarkFace reads that mean, so it comes after
 * Measure and before the colour tests that its lower luma floor is to affect.
 */
#include "effects/skin/colour_cloud.h"

#include <algorithm>

#include "effects/skin/face_regions.h"
#include "image/colour_statistics.h"

namespace mirel {
namespace {

constexpr int kStatisticsBits = 7;
constexpr int kSolverBits = 16;

constexpr int ShareQ10(SkinPercentileMode mode) {
  switch (mode) {
    case SkinPercentileMode::kGenerous: return 998;
    case SkinPercentileMode::kStrict: return 922;
    default: return 947;
  }
}

// Where variances tie at the precision of the statistics, the last axis is preferred.
std::array<ColourAxis, 2> MinorAxesOf(const PrincipalAxes& principal) {
  // Drops the solver's 9 extra bits: 600 and 1000 both become 1, a tie.
  const auto variance = [&](int index) {
    return principal.variances[index] >> (kSolverBits - kStatisticsBits);
  };
  return {principal.axes[0], principal.axes[variance(1) < variance(2) ? 1 : 2]};
}

}  // namespace

std::optional<ColourCloud> ColourCloud::Measure(const EngineImage& image, const Rect& rect,
                                                SkinPercentileMode mode) {
  const Rect area = EvenRect(Intersect(rect, Bounds(image)));
  if (IsEmpty(area)) return std::nullopt;

  const ColourStatistics statistics = SumYuvInRect(image, area);
  ColourCloud cloud;
  cloud.mode_ = mode;
  cloud.mean_ = statistics.mean;
  cloud.axes_ =
      MinorAxesOf(ComputePrincipalAxes3x3(statistics.covariance, kStatisticsBits, kSolverBits));
  // Needs the mode, mean and axes set above.
  for (int i = 0; i < 2; ++i)
    cloud.reach_[i] = cloud.ComputeAxisThreshold(image, area, cloud.axes_[i]);
  return cloud;
}

void ColourCloud::AllowForDarkFace(Size face, Size picture) {
  constexpr int kDarkLumaFloor = 20;
  const int meanLuma = mean_[0] >> kStatisticsBits;
  // With a shorter side of 720 this is 240, so faces 231 to 249 across count as portraits.
  const int third = std::min(picture.width, picture.height) / 3;
  const bool isPortrait = std::abs(third - std::min(face.width, face.height)) < 10;
  const bool isVeryDark = meanLuma < 55 && mode_ != SkinPercentileMode::kStrict;
  if (isVeryDark || (meanLuma < 100 && isPortrait)) lumaFloor_ = kDarkLumaFloor;
}

// The percentile of the distances along the axis, from a histogram of hundredths of their range.
int ColourCloud::ComputeAxisThreshold(const EngineImage& image, const Rect& rect,
                                      ColourAxis axis) const {
  constexpr int kSteps = 100;
  int nearest = INT32_MAX;
  int furthest = 0;
  ForEachPairedPixel(image, rect, [&](int, int, Yuv colour) {
    const int distance = Distance(axis, colour);
    nearest = std::min(nearest, distance);
    furthest = std::max(furthest, distance);
  });
  const int range = furthest - nearest;
  if (range == 0) return 0;

  // Rounding puts the furthest pixel in bin 100, hence the extra bin.
  std::array<int32_t, kSteps + 1> histogram{};
  ForEachPairedPixel(image, rect, [&](int, int, Yuv colour) {
    ++histogram[RoundShiftUp<7>((Distance(axis, colour) - nearest) * (kSteps << 7) / range)];
  });
  // The share is below 1024, so the bins hold enough pixels to end the loop.
  int64_t missing = ShareQ10(mode_) * Area(rect) >> 10;
  int bin = 0;
  while ((missing -= histogram[bin]) > 0) ++bin;
  // One step short of the bin reached: from 0 with range 200, bin 40 gives 78.
  return nearest + std::max(bin - 1, 0) * range / kSteps;
}

}  // namespace mirel
