#include "effects/skin/smoothing_cells.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "effects/skin/face_regions.h"
#include "effects/skin/rolling_sums.h"
#include "effects/skin/smoothing.h"
#include "image/accessors.h"
#include "image/box_filter.h"
#include "image/mask.h"

namespace mirel {
namespace {

// The largest window reaches this far. Cells nearer to the border are not measured.
constexpr int kReach = 8;

constexpr int kMaxRefinedLevel = 82;
constexpr int kBusyVariance = 1024;

// The cells whose windows, and the row and column before them, lie inside the map.
constexpr Rect MeasuredCells(Size map) {
  return RectFromEdges(kReach + 1, kReach + 1, map.width - kReach, map.height - kReach);
}

constexpr auto kRoundedRoots = [] {
  std::array<uint8_t, 256> roots{};
  for (int value = 0; value < 256; ++value) {
    while (Square(2 * roots[value] + 1) <= 4 * value) ++roots[value];
  }
  return roots;
}();

// About the square root of a variance of 256 or more, in three straight lines.
constexpr int LinearNoiseOf(int variance) {
  if (variance < 1024) return (5 * variance >> 8) + 12;
  if (variance < 6000) return (5 * variance >> 9) + 25;
  return (5 * variance >> 10) + 49;
}

// About the square root: the rounded root up to 255, the lines beyond.
constexpr int NoiseOf(int variance) {
  return variance < 256 ? kRoundedRoots[variance] : LinearNoiseOf(variance);
}

struct Texture {
  int mean;
  int variance;
};

// Statistics of the luma at the cells of a region, a few rows at a time.
class LumaWindows {
 public:
  LumaWindows(const SmoothingJob& job, const Rect& region)
      : luma_(LumaOf(job.beautifier.image)),
        step_(job.gridToImage),
        origin_{ScaleQ10(region.x, step_.x) & ~1, region.y * step_.y >> 10},
        sums_(*job.beautifier.heap, region.width),
        squares_(*job.beautifier.heap, region.width) {}

  explicit operator bool() const { return sums_ && squares_; }

  void AdvanceTo(int row) {
    while (sums_.rowCount() <= row) {
      const uint8_t* samples = &luma_.at(origin_.x, origin_.y + (sums_.rowCount() * step_.y >> 10));
      const auto luma = [samples, step = step_.x, bytes = luma_.step](int x) {
        return int{samples[(x * step >> 10) * bytes]};
      };
      sums_.AddRow(luma);
      squares_.AddRow([luma](int x) { return Square(luma(x)); });
    }
  }

  // These take the kSide x kSide cells round `centre`, with one more below and right of it.
  template <int kSide>
  int Sum(Point centre) const {
    return sums_.Square(CornerOf<kSide>(centre), kSide);
  }

  template <int kSide>
  int Mean(Point centre) const {
    return Sum<kSide>(centre) >> FloorLog2(kSide * kSide);
  }

  // With sum = side * q + r, the sum^2 / side^2 of the variance is taken as q^2 + 2 q r / side.
  template <int kSide>
  Texture Measure(Point centre) const {
    constexpr int kBits = FloorLog2(kSide);
    const int sum = Sum<kSide>(centre);
    const int squares = squares_.Square(CornerOf<kSide>(centre), kSide);
    const int quotient = sum >> kBits;
    const int remainder = sum & (kSide - 1);
    const int spread = squares - Square(quotient) - (quotient * remainder >> (kBits - 1));
    return {sum >> 2 * kBits, spread >> 2 * kBits};
  }

  // Of the two opposite quarter windows that are most alike: they lie along an edge, not across it.
  template <int kSide>
  Texture MeasureCellTexture(Point centre) const {
    constexpr int kHalf = kSide / 2;
    constexpr int kOffset = kHalf / 2;
    constexpr Point kDirections[] = {
        {kOffset, 0}, {0, kOffset}, {kOffset, kOffset}, {-kOffset, kOffset}};
    const Point along = std::ranges::min(kDirections, {}, [&](Point offset) {
      return std::abs(Sum<kHalf>(centre - offset) - Sum<kHalf>(centre + offset)) / Square(kHalf);
    });
    const Texture a = Measure<kHalf>(centre - along);
    const Texture b = Measure<kHalf>(centre + along);
    return {(a.mean + b.mean) / 2, (a.variance + b.variance) / 2 + Square(a.mean - b.mean) / 4};
  }

 private:
  template <int kSide>
  static Point CornerOf(Point centre) {
    return {centre.x - kSide / 2, centre.y - kSide / 2};
  }

  Channel luma_;
  ScaleFactors step_;
  Point origin_;
  RollingSums sums_;
  RollingSums squares_;
};

// The eyes and the mouth of a face, on the grid.
class FeatureBoxes {
 public:
  FeatureBoxes(const FaceEntry* face, ScaleFactors workToGrid) {
    if (face == nullptr || (face->firstEyeBox.width == 0 && face->secondEyeBox.width == 0)) return;
    const BeautifierFace scaled = ScaleBeautifierFace(*face, workToGrid);
    boxes_ = {scaled.firstEyeBox, scaled.secondEyeBox, scaled.mouthBox};
  }

  // The most that the level of a cell is lowered by.
  int LimitAt(Point cell) const {
    int limit = 0;
    for (const Rect& box : boxes_) {
      if (!Contains({box.x - 3, box.y - 3, box.width + 9, box.height + 9}, cell)) continue;
      limit = std::max(limit, Contains(box, cell) ? 13 : 6);
    }
    return limit;
  }

 private:
  std::array<Rect, 3> boxes_{};
};

struct Cell {
  int level;
  int target;
};

class CellRule {
 public:
  CellRule(const SmoothingJob& job, const FaceEntry* face)
      : job_(job),
        pixels_(job.beautifier.image),
        features_(face, job.workToGrid),
        gridToMask_(ScaleBetween(job.gridSize, job.skin.mask.size())),
        fullNoise_(RoundShiftUp<7>(job.smoothingStrength)) {}

  // For the measured cells of one row, with windows of kSide x kSide cells.
  template <int kSide>
  void ComputeCellTargets(const LumaWindows& windows, int row, const RegionMaps& maps) const {
    const Rect measured = MeasuredCells(maps.levels.size());
    uint8_t* __restrict levels = maps.levels.row(row);
    uint8_t* __restrict targets = maps.targets.row(row);
    for (int column = measured.x; column < Right(measured); ++column) {
      const Point at = {column, row};
      const Point onGrid = at + Origin(maps.region);
      const Point onMask = Nearest(onGrid, gridToMask_);
      const uint8_t skin = job_.skin.mask.clamped(onMask.x, onMask.y);
      if (skin == kNotSkin) {
        targets[column] = static_cast<uint8_t>(windows.Mean<kSide>(at));
        continue;
      }
      const Cell cell = Measure<kSide>(windows, at);
      levels[column] = static_cast<uint8_t>(Moderate(cell.level, skin, onGrid));
      targets[column] = static_cast<uint8_t>(cell.target);
    }
  }

  bool IsSkin(Point onGrid) const {
    return job_.skin.mask.clamped(onGrid.x * gridToMask_.x >> 10, onGrid.y * gridToMask_.y >> 10) !=
           kNotSkin;
  }

 private:
  static Point Nearest(Point onGrid, ScaleFactors scale) {
    return {RoundShiftUp<10>(onGrid.x * scale.x), RoundShiftUp<10>(onGrid.y * scale.y)};
  }

  int LevelOf(int noise) const {
    return noise <= fullNoise_ ? kFullLevel : job_.smoothingStrength / noise;
  }

  template <int kSide>
  Cell Measure(const LumaWindows& windows, Point at) const {
    Texture texture = windows.Measure<kSide>(at);
    int noise = NoiseOf(texture.variance);
    // A busy small window takes in its middle, and keeps to the lines even where that is calm.
    if (kSide == 8 && texture.variance > kBusyVariance) {
      const Texture middle = windows.Measure<4>(at);
      texture = {(texture.mean + middle.mean) / 2, (texture.variance + middle.variance) / 2};
      noise = LinearNoiseOf(texture.variance);
    }
    const int level = LevelOf(noise);
    if (level > 0 && level <= kMaxRefinedLevel) {
      const Texture alongEdge = windows.MeasureCellTexture<kSide>(at);
      const int edgeNoise = NoiseOf(alongEdge.variance);
      if (edgeNoise < noise) return {LevelOf(edgeNoise), alongEdge.mean};
    }
    return {level, texture.mean};
  }

  // Lowers the level for doubtful skin, by the type, and at eyes and mouth.
  int Moderate(int level, uint8_t skin, Point onGrid) const {
    const Point pixel = Nearest(onGrid, job_.gridToImage);
    if (skin == kWeakSkin || !job_.skin.colourModel.Admits(pixels_.ReadPixel(pixel.x, pixel.y))) {
      level /= 2;
    } else if (job_.beautifier.skinSmoothingType == kSelectiveSmoothing) {
      level -= level / 8;
    } else if (job_.beautifier.skinSmoothingType == kSoftSmoothing) {
      level -= level / 4;
    }
    return level - std::min(level / 8, features_.LimitAt(onGrid));
  }

  const SmoothingJob& job_;
  const PixelReader pixels_;
  const FeatureBoxes features_;
  const ScaleFactors gridToMask_;
  const int fullNoise_;
};

// Carries the outermost measured cells to the border. Levels fade by a sixteenth a step, and end
// with the skin.
void ExtrapolateBorders(const CellRule& rule, const RegionMaps& maps) {
  const Size size = maps.levels.size();
  const Rect measured = MeasuredCells(size);
  const auto extend = [&](Point from, Point to) {
    const Point upperLeft = {std::min(from.x, to.x), std::min(from.y, to.y)};
    const int level =
        rule.IsSkin(upperLeft + Origin(maps.region)) ? maps.levels.at(from.x, from.y) : 0;
    maps.levels.at(to.x, to.y) = static_cast<uint8_t>(level - level / 16);
    maps.targets.at(to.x, to.y) = maps.targets.at(from.x, from.y);
  };
  for (int x = measured.x; x < Right(measured); ++x) {
    for (int y = Bottom(measured); y < size.height; ++y) extend({x, y - 1}, {x, y});
    for (int y = measured.y; y > 0; --y) extend({x, y}, {x, y - 1});
  }
  for (int y = 0; y < size.height; ++y) {
    for (int x = Right(measured); x < size.width; ++x) extend({x - 1, y}, {x, y});
    for (int x = measured.x; x > 0; --x) extend({x, y}, {x - 1, y});
  }
}

// The mean of 4 x 4 cells, half a cell up and left of each measured one but the last column's.
Status BoxMeanPlane4x4(const SmoothingJob& job, GrayView plane) {
  RollingSums sums(*job.beautifier.heap, plane.width);
  if (!sums) return Status::kOutOfMemory;
  const Rect measured = MeasuredCells(plane.size());
  for (int y = 0; y < plane.height; ++y) {
    if (y >= measured.y && y < Bottom(measured)) {
      while (sums.rowCount() <= y + 1) {
        sums.AddRow([samples = plane.row(sums.rowCount())](int x) { return samples[x]; });
      }
      uint8_t* __restrict means = plane.row(y);
      for (int x = measured.x; x < Right(measured) - 1; ++x) {
        means[x] = static_cast<uint8_t>(sums.Square({x - 3, y - 3}, 4) / 16);
      }
    }
    MIREL_TRY(job.ReportProgress(kProgressPerPass * y, plane.height));
  }
  return Status::kOk;
}

// Ramps the levels down over the outer cells of the region.
Status ApplyVignette(Heap& heap, GrayView levels) {
  constexpr int kInset = 25;
  const Rect inner = {kInset, kInset, levels.width - 2 * kInset, levels.height - 2 * kInset};
  if (IsEmpty(inner)) return Status::kOk;
  const GrayImage vignette = GrayImage::Zeroed(heap, levels.size());
  if (!vignette) return Status::kOutOfMemory;
  FillRect(vignette, inner, 255);
  MIREL_TRY(RepeatBoxFilter(heap, vignette, kInset, 2));
  WeightPlane(levels, vignette);
  return Status::kOk;
}

// The soft type's wide blur. The levels start from a frame of zeros.
Status BlurRegionMaps(Heap& heap, const RegionMaps& maps) {
  const auto [width, height] = maps.levels.size();
  const int frame = std::min(width, height) > 220 ? 6 : 3;
  FillRect(maps.levels, {0, 0, width, frame}, 0);
  FillRect(maps.levels, {0, height - frame - 1, width, frame}, 0);
  FillRect(maps.levels, {0, frame, frame, height - 2 * frame}, 0);
  FillRect(maps.levels, {width - frame - 1, frame, frame, height - 2 * frame}, 0);
  MIREL_TRY(BoxFilterPlane(heap, maps.levels, 2 * frame));
  MIREL_TRY(BoxFilterPlane(heap, maps.targets, 2 * frame));
  return ApplyVignette(heap, maps.levels);
}

}  // namespace

Status BuildRegionMaps(const SmoothingJob& job, const FaceEntry* face, RegionMaps& maps) {
  const Size size = SizeOf(maps.region);
  maps.levels = GrayImage::Zeroed(*job.beautifier.heap, size);
  maps.targets = GrayImage::Zeroed(*job.beautifier.heap, size);
  LumaWindows windows(job, maps.region);
  if (!maps.levels || !maps.targets || !windows) return Status::kOutOfMemory;

  const CellRule rule(job, face);
  const Rect measured = MeasuredCells(size);
  const int imageRows = size.height * job.gridToImage.y >> 10;
  for (int row = 0; row < size.height; ++row) {
    if (row >= measured.y && row < Bottom(measured)) {
      windows.AdvanceTo(row + kReach);
      job.largeFace ? rule.ComputeCellTargets<16>(windows, row, maps)
                    : rule.ComputeCellTargets<8>(windows, row, maps);
    }
    MIREL_TRY(job.ReportProgress(kProgressPerPass * row, imageRows));
  }
  if (!IsEmpty(measured)) ExtrapolateBorders(rule, maps);
  return Status::kOk;
}

Status PostFilterRegionMaps(const SmoothingJob& job, const RegionMaps& maps) {
  const Beautifier& beautifier = job.beautifier;
  if (beautifier.skinSmoothingType == kSoftSmoothing) return BlurRegionMaps(*beautifier.heap, maps);
  const bool isGridFine = 2 * beautifier.workSize.width / job.gridSize.width <= 4;
  if (isGridFine && std::min(maps.region.width, maps.region.height) > 64) {
    MIREL_TRY(BoxMeanPlane4x4(job, maps.levels));
  }
  return BoxMeanPlane4x4(job, maps.targets);
}

}  // namespace mirel
