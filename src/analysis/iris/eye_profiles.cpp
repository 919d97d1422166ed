#include "analysis/iris/eye_profiles.h"

#include <array>
#include <cstdlib>
#include <numeric>

#include "analysis/iris/eye_patch.h"
#include "analysis/profile.h"

namespace mirel {
namespace {

constexpr int kWidth = kEyePatchWidth;
using ColumnProfile = std::array<int32_t, kWidth>;

constexpr int kMinIrisLine = 21;
constexpr int kMinRowsFromTop = 56;
constexpr int kHighlightPixels = 15;
constexpr int kSideMargin = 10;  // Columns in which no sclera is looked for.
constexpr int kMinScleraSpacing = kWidth / 4;

// The topmost row that is the brightest of the twenty round it, and a quarter brighter than the
// iris line.
int FindUpperBoundary(std::span<const int32_t> rowSums, int irisLine) {
  constexpr int kReach = 10;
  const int rows = static_cast<int>(rowSums.size());
  for (int row = kReach + 1; row <= irisLine; ++row) {
    const int brightest = FirstLargest(rowSums, row - kReach, std::min(row + kReach, rows));
    if (rowSums[row] == rowSums[brightest] && rowSums[irisLine] < 8 * rowSums[row] / 10) return row;
  }
  return 0;
}

// The highest level that kHighlightPixels pixels reach; 0 in a black patch.
int HighlightLevel(ConstGrayView eye) {
  std::array<int32_t, 256> histogram{};
  for (int y = 0; y < eye.height; ++y) {
    for (const uint8_t pixel : eye.span(y)) ++histogram[pixel];
  }
  int level = 255;
  for (int count = histogram[level]; count < kHighlightPixels && level > 0;) {
    count += histogram[--level];
  }
  return level;
}

// Column sums, averaged over five columns. Highlights count as black, so that a reflection in the
// iris does not pass for sclera.
ColumnProfile ColumnBrightness(ConstGrayView eye, int highlightLevel) {
  ColumnProfile sums{};
  for (int y = 0; y < eye.height; ++y) {
    const uint8_t* row = eye.row(y);
    for (int x = 0; x < kWidth; ++x) sums[x] += row[x] < highlightLevel ? row[x] : 0;
  }
  ColumnProfile smoothed;
  for (int x = 0; x < kWidth; ++x) {
    int total = 0;
    for (int k = -2; k <= 2; ++k) total += sums[std::clamp(x + k, 0, kWidth - 1)];
    smoothed[x] = total / 5;
  }
  return smoothed;
}

// Each column less the mean of up to 19 round it, in which it counts twice.
ColumnProfile LocalContrast(const ColumnProfile& brightness) {
  ColumnProfile contrast{};
  for (int x = 2; x <= kWidth - 2; ++x) {
    const int reach = std::min({x, kWidth - x, 10});
    const int32_t* centre = &brightness[x];
    const int total = std::accumulate(centre - reach + 1, centre + reach, *centre);
    contrast[x] = *centre - total / (2 * reach);
  }
  return contrast;
}

bool IsPeak(std::span<const int32_t> profile, int index) {
  return profile[index] == profile[FirstLargest(profile, index - 3, index + 3)];
}

struct Peak {
  int column = -1;
  int contrast = -100000;
};

// The stronger one first.
std::optional<std::array<Peak, 2>> TwoStrongestPeaks(const ColumnProfile& contrast) {
  Peak first;
  Peak second;
  for (int x = kSideMargin; x < kWidth - kSideMargin; ++x) {
    if (!IsPeak(contrast, x) || contrast[x] <= second.contrast) continue;
    second = {x, contrast[x]};
    if (second.contrast > first.contrast) std::swap(first, second);
  }
  if (second.column < 0) return std::nullopt;
  return std::array{first, second};
}

// Of two peaks within 5% of each other, the weaker is trusted when it lies better for the left
// sclera, which is expected between a sixth and a third of the width.
bool TrustsWeakerPeak(Peak stronger, Peak weaker) {
  if (stronger.contrast - weaker.contrast >= stronger.contrast / 20) return false;
  const auto distance = [](Peak peak, int column) { return std::abs(peak.column - column); };
  constexpr int kSixth = kWidth / 6;
  constexpr int kThird = kWidth / 3;
  return distance(weaker, kSixth) < distance(stronger, kSixth) ||
         distance(weaker, kThird) < distance(stronger, kSixth) ||
         distance(weaker, kThird) < distance(stronger, kThird);
}

// The stronger peak at about an iris's width to either side of `sclera`.
std::optional<int> FindOtherSclera(const ColumnProfile& contrast, int sclera) {
  constexpr int kNear = RoundShiftUp<8>(84 * kWidth);
  constexpr int kFar = RoundShiftUp<8>(140 * kWidth);
  constexpr int kRightLimit = kWidth - 5;
  const auto left = PeakOfProfile(contrast, std::max(kSideMargin, sclera - kFar),
                                  std::max(kSideMargin, sclera - kNear));
  const auto right = PeakOfProfile(contrast, std::min(kRightLimit, sclera + kNear),
                                   std::min(kRightLimit, sclera + kFar));
  return !left || (right && contrast[*left] <= contrast[*right]) ? right : left;
}

// Both corners are the first dark valley outside the sclera. It is approached with a window of
// seven columns, which steps over ripples, and settled in with one of three.
int FindLeftCorner(const ColumnProfile& brightness, int sclera) {
  int from;
  int darkest = sclera;
  do {
    from = darkest;
    if (from < 7) return 0;
    darkest = FirstSmallest(brightness, from - 7, from);
  } while (darkest >= from - 3);
  if (darkest == from - 4) return darkest;

  while (darkest >= 3) {
    const int next = FirstSmallest(brightness, darkest - 3, darkest);
    if (brightness[next] > brightness[darkest]) return darkest;
    darkest = next;
  }
  return 0;
}

int FindRightCorner(const ColumnProfile& brightness, int sclera) {
  int from;
  int darkest = sclera - 1;
  do {
    from = darkest + 1;
    if (from + 7 > kWidth) return kWidth - 1;
    darkest = FirstSmallest(brightness, from, from + 7);
  } while (darkest <= from + 2);
  if (darkest == from + 3) return darkest;

  while (darkest + 4 <= kWidth) {
    const int next = FirstSmallest(brightness, darkest, darkest + 4);
    if (next == darkest) return darkest;
    darkest = next;
  }
  return kWidth - 1;
}

}  // namespace

std::optional<EyeRows> FindEyeRows(ConstGrayView patch) {
  std::array<int32_t, kMaxEyePatchHeight> storage;
  const std::span rowSums(storage.data(), patch.height);
  for (int y = 0; y < patch.height; ++y) {
    rowSums[y] = std::accumulate(patch.row(y), patch.row(y) + patch.width, 0);
  }

  const int irisLine =
      FirstSmallest(rowSums, 2 * patch.height / 5, patch.height - patch.height / 5);
  if (irisLine < kMinIrisLine) return std::nullopt;
  const int top = std::min(FindUpperBoundary(rowSums, irisLine), patch.height - kMinRowsFromTop);
  return EyeRows{std::max(top, 0), irisLine};
}

std::optional<EyeColumns> FindEyeColumns(ConstGrayView eye) {
  const int highlightLevel = HighlightLevel(eye);
  if (highlightLevel == 0) return std::nullopt;
  const ColumnProfile brightness = ColumnBrightness(eye, highlightLevel);
  const ColumnProfile contrast = LocalContrast(brightness);

  const auto peaks = TwoStrongestPeaks(contrast);
  if (!peaks) return std::nullopt;
  auto [trusted, other] = *peaks;
  if (TrustsWeakerPeak(trusted, other)) std::swap(trusted, other);
  const int partner = FindOtherSclera(contrast, trusted.column).value_or(other.column);

  const int left = std::min(trusted.column, partner);
  const int right = std::max(trusted.column, partner);
  if (right - left < kMinScleraSpacing) return std::nullopt;
  return EyeColumns{left, right, FindLeftCorner(brightness, left),
                    FindRightCorner(brightness, right)};
}

std::optional<int> PeakOfProfile(std::span<const int32_t> profile, int begin, int end) {
  if (begin == end) return std::nullopt;
  std::optional<int> peak;
  int best = profile[begin] - 10;
  for (int index = begin; index < end; ++index) {
    if (profile[index] > best && IsPeak(profile, index)) {
      best = profile[index];
      peak = index;
    }
  }
  return peak;
}

}  // namespace mirel
