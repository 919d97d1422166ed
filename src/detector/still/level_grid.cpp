// The grid of a level scan: its steps, the first and last positions that the budget allows, and
// the mask of the grid points whose window holds enough skin-coloured cells.
#include <algorithm>

#include "base/fixed_point.h"
#include "detector/colour_map.h"
#include "detector/still/level_scan.h"

namespace mirel::detector {
namespace {

// Of a window's cells, Q10: a window this grey is admitted whatever its classes.
constexpr uint64_t kNeutralShare = 896;
// The base window whose grey windows are admitted.
constexpr int32_t kGreyWindow = 22;

}  // namespace

// Negative speeds widen the minimum steps for this level.
void LevelScan::SetSteps() {
  const int32_t speed = d_.requested.speed;
  const int32_t b = int32_t(d_.steps.base);
  const int32_t b15 = RoundShiftUp<10>(b * 1536);
  int32_t m = int32_t(d_.steps.minimum);
  int32_t mc = int32_t(d_.steps.colourMinimum);
  const FrameStatistics& stats = *d_.frame.statistics;
  const bool gated = stats.colourFlag != 0 && stats.gateLevel != kGateOff;
  if (speed < 0) {
    if (gated) {
      if (speed >= -39) {
        mc += (b - mc) * -speed / 40;
      } else if (speed == -40) {
        mc = b;
      } else if (speed >= -79) {
        mc = m = b + (b15 - b) * (-40 - speed) / 40;
      } else {
        mc = m = b15;
      }
    } else if (speed >= -79) {
      m = b + (b15 - b) * -speed / 80;
    } else {
      m = b15;
    }
  }
  minStep_ = m;
  colourMinStep_ = mc;
}

bool LevelScan::SetUpGrid(const Rect& rect, int32_t count, uint32_t start) {
  SetSteps();
  xEnd_ = rect.x + rect.width - 1 - size_ - step_;
  yEnd_ = rect.y + rect.height - 1 - size_ - step_;
  g_ = std::max(minStep_, step_);
  const int32_t across = xEnd_ - (rect.x + 1 + step_) - 1;
  const int32_t down = yEnd_ - (rect.y + 1 + step_) - 1;
  if (across <= 0 || down <= 0) return false;
  const int32_t columns = across / g_;
  const int32_t rows = down / g_;
  if (columns == 0 || rows == 0) return false;

  const FrameStatistics& stats = *d_.frame.statistics;
  if (stats.colourFlag != 0 && stats.gateLevel != kGateOff) {
    const auto f =
        int32_t(video_ ? stats.colourStepFactor : stats.colourStepFactor / stats.gateLevel);
    const int32_t floor = std::max(colourMinStep_, fineStep_);
    xStep_ = std::max(fineStep_ + RoundShiftUp<10>((g_ - fineStep_) * f), floor);
    yStep_ =
        std::max(fineStep_ + RoundShiftUp<10>((g_ - fineStep_) * RoundShiftUp<10>(f * 768)), floor);
  } else {
    xStep_ = yStep_ = g_;
  }

  firstX_ = rect.x + 1 + step_ + g_ * int32_t(start % uint32_t(columns));
  firstY_ = rect.y + 1 + step_ + g_ * int32_t(start / uint32_t(columns));
  const int64_t end = int64_t{start} + count;
  budgetInGrid_ = end < int64_t{columns} * rows;
  if (budgetInGrid_) {
    lastX_ = firstX_ + int64_t{g_} * (end % columns);
    lastY_ = firstY_ + int64_t{g_} * (end / columns);
  } else {
    lastX_ = int64_t{firstX_} + rect.width - 1;
    lastY_ = int64_t{firstY_} + rect.height - 1;
  }
  return firstX_ <= xEnd_ && firstY_ <= yEnd_;
}

// One bit per coarse grid point: whether the window there holds enough skin-coloured cells, or is
// so nearly grey that its colour cannot tell (a black-and-white print on a coloured page); and a
// second bit for the points that greyness alone admits.
Status LevelScan::BuildMask() {
  maskQ_ = 1024 / g_;
  maskColumns_ = RoundShiftUp<10>(maskQ_ * (xEnd_ - firstX_)) + 1;
  const int32_t rows = RoundShiftUp<10>(maskQ_ * (yEnd_ - firstY_)) + 1;
  maskRowBytes_ = (maskColumns_ + 7) / 8;
  mask_ = HeapArray<uint8_t>::Zeroed(*d_.heap, int64_t{rows} * maskRowBytes_);
  greyOnly_ = HeapArray<uint8_t>::Zeroed(*d_.heap, int64_t{rows} * maskRowBytes_);
  if (!mask_ || !greyOnly_) return Status::kOutOfMemory;

  for (int32_t j = 0; j < rows; ++j) {
    const int32_t y = firstY_ + g_ * j;
    const bool lastRow = budgetInGrid_ && y >= lastY_ + g_;
    for (int32_t k = 0; k < maskColumns_; ++k) {
      const int32_t x = firstX_ + g_ * k;
      if (lastRow && x > lastX_ + g_) break;
      const ColourVerdict verdict = JudgeColour(x, y);
      const int64_t at = j * maskRowBytes_ + (k >> 3);
      if (verdict.skin || verdict.grey) mask_[at] |= uint8_t(1 << (k & 7));
      if (!verdict.skin && verdict.grey) greyOnly_[at] |= uint8_t(1 << (k & 7));
    }
    if (lastRow) break;
  }
  return Status::kOk;
}

LevelScan::ColourVerdict LevelScan::JudgeColour(int32_t x, int32_t y) const {
  const auto half = int32_t((uint32_t(window_.baseWindow) * window_.scale) >> 11);
  const IntegralImage& integral = *d_.frame.scan.colourIntegral;
  const bool inside = ((x - 1) >> 1) + half < int32_t(integral.width) &&
                      ((y - 1) >> 1) + half < int32_t(integral.height);
  if (!inside) return {};
  const uint64_t least =
      (uint64_t{d_.frame.statistics->gateThreshold} * uint64_t(Square<int64_t>(half))) >> 16;
  if (ColourClassSum(integral, (x - 1) >> 1, (y - 1) >> 1, half, half) >= least) return {true};
  // The smallest windows see too little to be let in on greyness alone: most grey windows that a
  // 14-pixel cascade passes are textures and print.
  if (window_.baseWindow != kGreyWindow) return {};
  const uint64_t mostlyNeutral = (uint64_t(Square<int64_t>(half)) * kNeutralShare) >> 10;
  const IntegralImage& neutral = *d_.frame.scan.neutralIntegral;
  return {false, ColourClassSum(neutral, (x - 1) >> 1, (y - 1) >> 1, half, half) >= mostlyNeutral};
}

LevelScan::Admission LevelScan::MaskAdmits(int32_t x, int32_t y) const {
  if (!mask_) return Admission::kColour;
  const int32_t row = RoundShiftUp<10>(maskQ_ * (y - firstY_));
  const int32_t column = RoundShiftUp<10>(maskQ_ * (x - firstX_));
  if (column >= maskColumns_ || int64_t{row} * maskRowBytes_ >= mask_.size()) {
    return Admission::kRefused;
  }
  const int64_t at = row * maskRowBytes_ + (column >> 3);
  if ((mask_[at] >> (column & 7) & 1) == 0) return Admission::kRefused;
  return (greyOnly_[at] >> (column & 7) & 1) != 0 ? Admission::kGrey : Admission::kColour;
}

}  // namespace mirel::detector
