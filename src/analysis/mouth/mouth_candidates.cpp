#include "analysis/mouth/mouth_candidates.h"

#include <optional>

#include "analysis/profile.h"

namespace mirel {
namespace {

// The further apart the lips, the deeper the valley between them must be. All in percent.
struct ValleyRule {
  int lipSpacing;   // Of the patch's height.
  int ofPalerLip;   // The gap's redness is below this share of that lip's,
  int ofRedderLip;  // and of this one's, unless the share is 0.
};

constexpr ValleyRule kValleyRules[] = {
    {30, 80, 0},  {30, 88, 78}, {38, 77, 0}, {38, 82, 70}, {48, 75, 0},
    {48, 80, 66}, {53, 70, 0},  {56, 56, 0}, {66, 58, 0},
};

class RednessProfile {
 public:
  explicit RednessProfile(std::span<const int32_t> rows)
      : rows_(rows), height_(static_cast<int>(rows.size())), reach_(std::max(height_ / 10, 1)) {}

  // The rows that have a whole window round them.
  int firstRow() const { return reach_; }
  int lastRow() const { return height_ - reach_ - 1; }

  bool IsValley(int row) const {
    return rows_[row] == rows_[FirstSmallest(rows_, row - reach_, row + reach_ + 1)];
  }

  // Walks from `from` by `step` to the first peak that is a ninth redder than the gap. Without one,
  // the reddest row on the way will do, if it is red at all.
  std::optional<int> FindLip(int gapRow, int from, int step) const {
    std::optional<int> reddest;
    for (int row = from; row >= firstRow() && row <= lastRow(); row += step) {
      if (10 * rows_[gapRow] < 9 * rows_[row] && IsPeak(row)) return row;
      if (rows_[row] > (reddest ? rows_[*reddest] : 0)) reddest = row;
    }
    return reddest;
  }

  bool IsPlausible(const MouthCandidate& candidate, int width) const {
    // Brings the sums back to about the redness of one pixel.
    const int divisor = width - rows_[candidate.gapRow] / width + 20;
    if (divisor == 0) return false;
    const int gap = 100 * (rows_[candidate.gapRow] / divisor);
    const auto [paler, redder] = std::minmax(
        {rows_[candidate.upperLipRow] / divisor, rows_[candidate.lowerLipRow] / divisor});
    const int spacing = 100 * (candidate.lowerLipRow - candidate.upperLipRow);
    for (const ValleyRule& rule : kValleyRules) {
      if (spacing < rule.lipSpacing * height_ && gap < rule.ofPalerLip * paler &&
          (rule.ofRedderLip == 0 || gap < rule.ofRedderLip * redder)) {
        return true;
      }
    }
    return false;
  }

 private:
  bool IsPeak(int row) const {
    return rows_[row] == rows_[FirstLargest(rows_, row - reach_, row + reach_ + 1)];
  }

  std::span<const int32_t> rows_;
  int height_;
  int reach_;
};

}  // namespace

std::span<MouthCandidate> FindMouthCandidates(std::span<const int32_t> profile, int width,
                                              std::span<MouthCandidate> storage) {
  const RednessProfile redness(profile);
  int valleys = 0;
  for (int row = redness.firstRow(); row <= redness.lastRow(); ++row) {
    if (!redness.IsValley(row)) continue;
    storage[valleys++] = {row};
    while (row < redness.lastRow() && profile[row + 1] == profile[row]) ++row;
  }
  if (valleys == 0) return {};

  // A valley without a lip of its own on one side takes that of the valley before it.
  int upper = storage[0].gapRow;
  int lower = storage[valleys - 1].gapRow;
  int kept = 0;
  for (int index = 0; index < valleys; ++index) {
    const int gap = storage[index].gapRow;
    upper = redness.FindLip(gap, gap, -1).value_or(upper);
    lower = redness.FindLip(gap, gap + 1, +1).value_or(lower);
    const MouthCandidate candidate{gap, upper, lower};
    if (redness.IsPlausible(candidate, width)) storage[kept++] = candidate;
  }
  return storage.first(kept);
}

}  // namespace mirel
