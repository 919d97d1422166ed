#include "effects/skin/smoothing_blend.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "image/channel.h"
#include "image/tone.h"

namespace mirel {
namespace {

// In an interpolated cell, a weight from here on counts as full.
constexpr int kNearlyFullLevel = 125;

// One value of a map across the pixels of a cell, in Q10: rowStart + x * step at pixel x of the
// cell's first row, each of the two growing by its per-row share from one row to the next.
struct Ramp {
  int32_t rowStart;
  int32_t step = 0;
  int32_t rowStartPerRow = 0;
  int32_t stepPerRow = 0;

  static Ramp Flat(ConstGrayView map, Point cell) { return {map.at(cell.x, cell.y) * kOneQ10}; }

  // Toward the next cells, by the shares `across` and `down` of the way for each pixel.
  static Ramp Bilinear(ConstGrayView map, Point cell, int across, int down) {
    const uint8_t* top = &map.at(cell.x, cell.y);
    const uint8_t* bottom = top + map.stride;
    return {top[0] * kOneQ10, (top[1] - top[0]) * across, (bottom[0] - top[0]) * down,
            (top[0] + bottom[1] - top[1] - bottom[0]) * across * down >> 10};
  }
};

// The share of the way to the next cell that one of `pixels` pixels goes, in Q10.
constexpr int SmoothingReciprocal(int pixels) { return kOneQ10 / (pixels + 1); }

// What a weighting reads of a cell beside its level: the thresholds that its target on its first
// row gives.
struct CellThresholds {
  uint8_t upper = 0;
  uint8_t lower = 0;
};

struct PlainWeighting {
  static constexpr bool kReadsReference = false;
  bool interpolatesLevel = true;

  static CellThresholds ForCell(int /*target*/) { return {}; }
  static int Weigh(int /*luma*/, int level, int /*reference*/, CellThresholds /*cell*/) {
    return level;
  }
};

class SelectiveWeighting {
 public:
  static constexpr bool kReadsReference = true;

  SelectiveWeighting(SmoothingThresholds thresholds, bool interpolateLevel)
      : interpolatesLevel(interpolateLevel) {
    constexpr int kDarkest = 60;
    const int regionLuma = std::clamp(thresholds.regionLuma, kDarkest, 200);
    minLuma_ = regionLuma - thresholds.offset;
    for (int target = 0; target < 256; ++target) {
      const auto threshold = [&](int shareQ7) {
        const int luma = RoundShiftUp<7>((target + regionLuma) / 2 * shareQ7);
        return static_cast<uint8_t>(std::max(luma, kDarkest) - thresholds.offset);
      };
      upper_[target] = threshold(102);
      lower_[target] = threshold(90);
    }
  }

  CellThresholds ForCell(int target) const { return {upper_[target], lower_[target]}; }

  // A pixel that is darker than the reference, the target of its row at its cell's left edge, but
  // not as dark as hair, gets all or most of the level. Every other one gets 0.3 at most.
  int Weigh(int luma, int level, int reference, CellThresholds cell) const {
    const int lifted = level - std::max(26 * (luma < cell.upper), 13 * (luma < minLuma_));
    const int spared = std::min(level - 38, 38);
    const bool isLifted = (luma > cell.lower) & (luma < reference);
    return std::max(spared + isLifted * (lifted - spared), 0);
  }

  const bool interpolatesLevel;

 private:
  int minLuma_;
  ToneLut upper_;
  ToneLut lower_;
};

// The cells of a band laid along its pixels, a run of columns at a time, so that each row of the
// run is one pass on vectors however narrow the cells are. For each pixel: its level and target
// on the current row in Q10 and what they gain on the next, its cell's reference, which is the
// target at the cell's left edge, the thresholds of the cell and the weight from which it counts
// as full.
class BandRun {
 public:
  static constexpr int kMaxWidth = 256;

  explicit BandRun(int left) : left_(left) {}
  BandRun(const BandRun&) = delete;
  BandRun& operator=(const BandRun&) = delete;

  // Empty, from `left` on.
  void Restart(int left) {
    left_ = left;
    width_ = 0;
  }

  int left() const { return left_; }
  int right() const { return left_ + width_; }
  bool full() const { return width_ == kMaxWidth; }

  // Pixels `from` to `to` - 1, which go on from the run's right and stay inside it, of a cell
  // whose left edge is at `cellLeft`.
  void Place(int from, int to, int cellLeft, const Ramp& level, const Ramp& target, int fullFrom,
             CellThresholds thresholds) {
    for (int x = from; x < to; ++x) {
      const int i = x - left_;
      const int along = x - cellLeft;
      levels_[i] = level.rowStart + along * level.step;
      levelGains_[i] = level.rowStartPerRow + along * level.stepPerRow;
      targets_[i] = target.rowStart + along * target.step;
      targetGains_[i] = target.rowStartPerRow + along * target.stepPerRow;
      references_[i] = target.rowStart;
      referenceGains_[i] = target.rowStartPerRow;
      fullFrom_[i] = static_cast<uint8_t>(fullFrom);
      uppers_[i] = thresholds.upper;
      lowers_[i] = thresholds.lower;
    }
    width_ = to - left_;
  }

  // luma += (target - luma) * weight / 128, halves away from zero, on one row; then steps down.
  // Rounding can take a long ramp below 0.
  template <int kStep, typename Weighting>
  void BlendRow(uint8_t* luma, const Weighting& weighting) {
    for (int i = 0, width = width_; i < width; ++i) {
      const int sample = luma[i * kStep];
      const int level = std::max(levels_[i], 0) >> 10;
      const int target = std::max(targets_[i], 0) >> 10;
      const int reference = Weighting::kReadsReference ? std::max(references_[i], 0) >> 10 : 0;
      const int weight = weighting.Weigh(sample, level, reference, {uppers_[i], lowers_[i]});
      const int share = weight < fullFrom_[i] ? weight : kFullLevel;
      luma[i * kStep] = static_cast<uint8_t>(sample + RoundShift<7>((target - sample) * share));
      levels_[i] += levelGains_[i];
      targets_[i] += targetGains_[i];
      if (Weighting::kReadsReference) references_[i] += referenceGains_[i];
    }
  }

 private:
  int left_;
  int width_ = 0;
  std::array<int32_t, kMaxWidth> levels_;
  std::array<int32_t, kMaxWidth> levelGains_;
  std::array<int32_t, kMaxWidth> targets_;
  std::array<int32_t, kMaxWidth> targetGains_;
  std::array<int32_t, kMaxWidth> references_;
  std::array<int32_t, kMaxWidth> referenceGains_;
  std::array<uint8_t, kMaxWidth> fullFrom_;
  std::array<uint8_t, kMaxWidth> uppers_;
  std::array<uint8_t, kMaxWidth> lowers_;
};

// The pixel at the centre of a cell, along one axis.
constexpr int CentreOf(int cell, int pixelsPerCellQ10) {
  return RoundShiftUp<10>((2 * cell + 1) * pixelsPerCellQ10 >> 1);
}

// Blends rows `top` to `bottom` - 1 of the run's pixels, and starts a new run at its right.
template <int kStep, typename Weighting>
void BlendRun(ChannelView<kStep> luma, int top, int bottom, const Weighting& weighting,
              BandRun& run) {
  for (int y = top; y < bottom && run.right() > run.left(); ++y) {
    run.BlendRow<kStep>(&luma.at(run.left(), y), weighting);
  }
  run.Restart(run.right());
}

// The last row and column of the area have no neighbours to interpolate toward, and weak cells are
// not worth it. Cells without level are left alone.
template <int kStep, typename Weighting>
void BlendBand(const SmoothingJob& job, const RegionMaps& maps, const Rect& area, int row,
               ChannelView<kStep> luma, const Weighting& weighting) {
  const int flatUpTo = row == Bottom(area) - 1                    ? kFullLevel
                       : job.beautifier.skinSmoothingVariant == 1 ? 64
                                                                  : 45;
  const int top = CentreOf(row, job.gridToImage.y);
  const int bottom = CentreOf(row + 1, job.gridToImage.y);
  const int down = SmoothingReciprocal(bottom - top);
  BandRun run(CentreOf(area.x, job.gridToImage.x));
  for (int column = area.x; column < Right(area); ++column) {
    const Point cell = Point{column, row} - Origin(maps.region);
    const int cellLevel = maps.levels.at(cell.x, cell.y);
    const int left = CentreOf(column, job.gridToImage.x);
    const int right = CentreOf(column + 1, job.gridToImage.x);
    if (cellLevel == 0) {
      BlendRun(luma, top, bottom, weighting, run);
      run.Restart(right);
      continue;
    }

    Ramp level = Ramp::Flat(maps.levels, cell);
    Ramp target = Ramp::Flat(maps.targets, cell);
    int fullFrom = kFullLevel;
    if (cellLevel > flatUpTo && column < Right(area) - 1) {
      const int across = SmoothingReciprocal(right - left);
      target = Ramp::Bilinear(maps.targets, cell, across, down);
      if (weighting.interpolatesLevel) level = Ramp::Bilinear(maps.levels, cell, across, down);
      fullFrom = kNearlyFullLevel;
    }
    const CellThresholds thresholds = weighting.ForCell(std::max(target.rowStart, 0) >> 10);
    for (int x = left; x < right;) {
      const int end = std::min(right, run.left() + BandRun::kMaxWidth);
      run.Place(x, end, left, level, target, fullFrom, thresholds);
      if (run.full()) BlendRun(luma, top, bottom, weighting, run);
      x = end;
    }
  }
  BlendRun(luma, top, bottom, weighting, run);
}

template <typename Weighting>
Status BlendBands(const SmoothingJob& job, const RegionMaps& maps, const Rect& area,
                  const Weighting& weighting) {
  const EngineImage& image = job.beautifier.image;
  for (int band = 0; band < area.height; ++band) {
    WithLuma(image, Bounds(image),
             [&](auto luma) { BlendBand(job, maps, area, area.y + band, luma, weighting); });
    const int lead = band < area.height - 1 ? 2 : 0;
    MIREL_TRY(job.ReportProgress(kProgressPerPass * (band + lead), area.height));
  }
  return Status::kOk;
}

}  // namespace

Status BlendRegion(const SmoothingJob& job, const RegionMaps& maps, const Rect& area,
                   const std::optional<SmoothingThresholds>& thresholds) {
  if (!thresholds) return BlendBands(job, maps, area, PlainWeighting{});
  return BlendBands(job, maps, area,
                    SelectiveWeighting(*thresholds, job.beautifier.skinSmoothingVariant == 3));
}

}  // namespace mirel
