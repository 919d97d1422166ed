#include "effects/skin/smoothing_blend.h"

#include <algorithm>

#include "image/channel.h"
#include "image/tone.h"

namespace mirel {
namespace {

// In an interpolated cell, a weight from here on counts as full.
constexpr int kNearlyFullLevel = 125;

// One value of a map across the pixels of a cell, in Q10.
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

  // Rounding can take a long ramp below 0.
  int at(int x) const { return std::max(rowStart + x * step, 0) >> 10; }

  void NextRow() {
    rowStart += rowStartPerRow;
    step += stepPerRow;
  }
};

// The share of the way to the next cell that one of `pixels` pixels goes, in Q10.
constexpr int SmoothingReciprocal(int pixels) { return kOneQ10 / (pixels + 1); }

struct PlainWeighting {
  bool interpolatesLevel = true;

  auto ForCell(int /*target*/) const {
    return [](int /*luma*/, int level, int /*reference*/) { return level; };
  }
};

class SelectiveWeighting {
 public:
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

  // A pixel that is darker than the reference, but not as dark as hair, gets all or most of the
  // level. Every other one gets 0.3 at most.
  auto ForCell(int target) const {
    return [upper = int{upper_[target]}, lower = int{lower_[target]}, minLuma = minLuma_](
               int luma, int level, int reference) {
      const int lifted = level - std::max(26 * (luma < upper), 13 * (luma < minLuma));
      const int spared = std::min(level - 38, 38);
      const bool isLifted = (luma > lower) & (luma < reference);
      return std::max(spared + isLifted * (lifted - spared), 0);
    };
  }

  const bool interpolatesLevel;

 private:
  int minLuma_;
  ToneLut upper_;
  ToneLut lower_;
};

// luma += (target - luma) * weight / 128, halves away from zero.
template <int kStep, typename Weigh>
void BlendCell(ChannelView<kStep> luma, const Rect& pixels, Ramp level, Ramp target, int fullFrom,
               Weigh weigh) {
  for (int y = pixels.y; y < Bottom(pixels); ++y, level.NextRow(), target.NextRow()) {
    uint8_t* sample = &luma.at(pixels.x, y);
    for (int x = 0; x < pixels.width; ++x, sample += kStep) {
      const int weight = weigh(*sample, level.at(x), target.at(0));
      *sample +=
          RoundShift<7>((target.at(x) - *sample) * (weight < fullFrom ? weight : kFullLevel));
    }
  }
}

// The pixel at the centre of a cell, along one axis.
constexpr int CentreOf(int cell, int pixelsPerCellQ10) {
  return RoundShiftUp<10>((2 * cell + 1) * pixelsPerCellQ10 >> 1);
}

// The last row and column of the area have no neighbours to interpolate toward, and weak cells are
// not worth it.
template <int kStep, typename Weighting>
void BlendBand(const SmoothingJob& job, const RegionMaps& maps, const Rect& area, int row,
               ChannelView<kStep> luma, const Weighting& weighting) {
  const int flatUpTo = row == Bottom(area) - 1                    ? kFullLevel
                       : job.beautifier.skinSmoothingVariant == 1 ? 64
                                                                  : 45;
  const int top = CentreOf(row, job.gridToImage.y);
  const int bottom = CentreOf(row + 1, job.gridToImage.y);
  const int down = SmoothingReciprocal(bottom - top);
  for (int column = area.x; column < Right(area); ++column) {
    const Point cell = Point{column, row} - Origin(maps.region);
    const int cellLevel = maps.levels.at(cell.x, cell.y);
    if (cellLevel == 0) continue;

    const Rect pixels = RectFromEdges(CentreOf(column, job.gridToImage.x), top,
                                      CentreOf(column + 1, job.gridToImage.x), bottom);
    Ramp level = Ramp::Flat(maps.levels, cell);
    Ramp target = Ramp::Flat(maps.targets, cell);
    int fullFrom = kFullLevel;
    if (cellLevel > flatUpTo && column < Right(area) - 1) {
      const int across = SmoothingReciprocal(pixels.width);
      target = Ramp::Bilinear(maps.targets, cell, across, down);
      if (weighting.interpolatesLevel) level = Ramp::Bilinear(maps.levels, cell, across, down);
      fullFrom = kNearlyFullLevel;
    }
    BlendCell(luma, pixels, level, target, fullFrom, weighting.ForCell(target.at(0)));
  }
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
