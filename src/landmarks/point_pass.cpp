#include "landmarks/point_pass.h"

#include <algorithm>
#include <array>

#include "base/fixed_point.h"

namespace mirel::landmarks {
namespace {

constexpr Size kLargestSearch = {15, 7};
constexpr int kBlockSide = 3;
constexpr int32_t kWorstScore = 1000000;
constexpr int32_t kNotScored = 0;

using ScoreGrid = PlaneView<int32_t>;

// Sum of weight * value / 1024, each term rounded down.
int32_t Weigh(Table weights, const OrientationDescriptor& descriptor) {
  int32_t sum = 0;
  for (int i = 0; i < kDescriptorLength; ++i) {
    sum += WrappingMultiply(weights[i], descriptor[i]) >> 10;
  }
  return sum;
}

// The top-left cell of the block; the first of equal ones.
Point LowestBlock(ScoreGrid scores, int step) {
  Point best = {0, 0};
  int32_t lowest = kWorstScore;
  for (int x = 0; x + kBlockSide <= scores.width; x += step) {
    for (int y = 0; y + kBlockSide <= scores.height; ++y) {
      int32_t sum = 0;
      for (int cell = 0; cell < kBlockSide * kBlockSide; ++cell) {
        sum += scores.at(x + cell % kBlockSide, y + cell / kBlockSide);
      }
      if (sum < lowest) {
        lowest = sum;
        best = {x, y};
      }
    }
  }
  return best;
}

Point LowestCell(ScoreGrid scores, Point block, Point otherwise) {
  Point best = otherwise;
  int32_t lowest = kWorstScore;
  for (int x = block.x; x < block.x + kBlockSide; ++x) {
    for (int y = block.y; y < block.y + kBlockSide; ++y) {
      if (scores.at(x, y) != kNotScored && scores.at(x, y) < lowest) {
        lowest = scores.at(x, y);
        best = {x, y};
      }
    }
  }
  return best;
}

}  // namespace

void ExtractPointDescriptors(ConstGrayView patch, std::span<const PointRule> rules,
                             std::span<const Point> points,
                             std::span<OrientationDescriptor> descriptors) {
  for (size_t k = 0; k < points.size(); ++k) {
    descriptors[k] = DescribePoint(patch, points[k], rules[k].binning);
  }
}

Point SearchPointByDescriptor(ConstGrayView patch, Point point, Table scorer, const PointRule& rule,
                              int searchStep) {
  std::array<int32_t, Area(kLargestSearch)> cells;
  cells.fill(kNotScored);
  const ScoreGrid scores = {cells.data(), 2 * rule.reach.x + 1, 2 * rule.reach.y + 1,
                            kLargestSearch.width};
  const auto positionOf = [&](Point cell) {
    return point + Point{(cell.x - rule.reach.x) * kOneQ10, (cell.y - rule.reach.y) * kOneQ10};
  };
  for (int y = 0; y < scores.height; ++y) {
    for (int x = 0; x < scores.width; x += searchStep) {
      scores.at(x, y) = Weigh(scorer, DescribePoint(patch, positionOf({x, y}), rule.binning));
    }
  }
  return positionOf(LowestCell(scores, LowestBlock(scores, searchStep), rule.reach));
}

void MovePoints(ConstGrayView patch, const PointPass& pass, const PointMovers& movers,
                std::span<const OrientationDescriptor> descriptors, std::span<Point> points) {
  const auto takeRow = [](Table& rows) {
    return std::exchange(rows, rows.subspan(kDescriptorLength)).first(kDescriptorLength);
  };
  PointMovers unused = movers;
  for (size_t k = 0; k < points.size(); ++k) {
    const PointRule& rule = pass.rules[k];
    if (rule.move == PointRule::kRegress) {
      for (int32_t* coordinate : {&points[k].x, &points[k].y}) {
        const int32_t error = Weigh(takeRow(unused.regressors), descriptors[k]);
        *coordinate -= std::clamp(error, -pass.maxMove, pass.maxMove);
      }
    } else if (rule.move == PointRule::kSearch) {
      points[k] =
          SearchPointByDescriptor(patch, points[k], takeRow(unused.scorers), rule, pass.searchStep);
    }
  }
}

}  // namespace mirel::landmarks
