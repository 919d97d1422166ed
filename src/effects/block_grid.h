// Blending under a coarse mask that is enlarged on the fly.
//
// The area to change is cut into blocks. A coarse plane has one node at the top-left corner of
// each block, and every sample takes the bilinear mean of the four nodes round it:
//
//   const BlockGrid grid = {.nodes = mask, .blocks = {40, 30}, .shape = BlockShape::Square(4)};
//   ForEachWeightedRun(area.size(), grid, [&](Point at, GridRun weights) { ... });
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "image/channel.h"
#include "image/plane.h"
#include "image/tone.h"

namespace mirel {

// Beyond this the sums of a block overflow.
inline constexpr int kMaxBlockSide = 1024;

// The samples of a block, and how its nodes m00 (top left), m01, m10 and m11 spread over them.
// Sample (dx, dy) takes
//
//   ((m00 << shift) + dx * gainX * (m01 - m00) + dy * gainY * (m10 - m00)
//                   + dx * dy * (m11 - m10 - m01 + m00)) >> shift.
struct BlockShape {
  Size size;
  int gainX;
  int gainY;
  int shift;

  // Plain bilinear interpolation. Each side is a power of two up to kMaxBlockSide.
  static constexpr BlockShape Bilinear(Size size) {
    return {size, size.height, size.width, FloorLog2(size.width * size.height)};
  }
  static constexpr BlockShape Square(int side) { return Bilinear({side, side}); }
};

// Where the last of several rows of blocks finds its nodes.
enum class LastBlockRow {
  kOwnNodes,      // Like every other row.
  kAsTheRowAbove  // It repeats that row, and so needs no nodes below it.
};

// A coarse plane laid over blocks. A node outside the plane is replaced by the nearest one inside.
struct BlockGrid {
  ConstGrayView nodes;       // Not empty.
  Point firstNode = {0, 0};  // Of the top-left block.
  Size nodeStep = {1, 1};    // From one block to the next.
  Size blocks;
  BlockShape shape;
  LastBlockRow lastRow = LastBlockRow::kOwnNodes;
  bool flatLastColumn = true;  // The last block of a row repeats its left nodes on the right.

  struct Corners {
    int topLeft;
    int topRight;
    int bottomLeft;
    int bottomRight;
  };
  // The rows of nodes above and below a row of blocks, and the columns of blocks whose nodes lie
  // inside those rows, so that they need no clamping.
  struct NodeRows {
    const uint8_t* top;
    const uint8_t* bottom;
    int firstInside;
    int endInside;
  };

  NodeRows NodeRowsOf(int row) const {
    if (lastRow == LastBlockRow::kAsTheRowAbove && row > 0 && row == blocks.height - 1) --row;
    const int top = firstNode.y + row * nodeStep.height;
    const auto inside = [&](int y) { return nodes.row(std::clamp(y, 0, nodes.height - 1)); };
    // Columns c with 0 <= firstNode.x + c step and firstNode.x + (c + 1) step < nodes.width, but
    // a flat last column.
    const int step = nodeStep.width;
    const int first = firstNode.x >= 0 ? 0 : (step - 1 - firstNode.x) / step;
    const int reach = nodes.width - 1 - step - firstNode.x;
    const int end = std::min(reach < 0 ? 0 : reach / step + 1, blocks.width - flatLastColumn);
    return {inside(top), inside(top + nodeStep.height), first, std::max(end, first)};
  }

  // Inline, as blocks may be a few samples wide and every one asks for its corners.
  Corners CornersOf(const NodeRows& rows, int column) const {
    const int left = firstNode.x + column * nodeStep.width;
    if (column >= rows.firstInside && column < rows.endInside) {
      const int right = left + nodeStep.width;
      return {rows.top[left], rows.top[right], rows.bottom[left], rows.bottom[right]};
    }
    const int right = flatLastColumn && column == blocks.width - 1 ? left : left + nodeStep.width;
    const int x0 = std::clamp(left, 0, nodes.width - 1);
    const int x1 = std::clamp(right, 0, nodes.width - 1);
    return {rows.top[x0], rows.top[x1], rows.bottom[x0], rows.bottom[x1]};
  }
  Corners CornersOf(int column, int row) const { return CornersOf(NodeRowsOf(row), column); }

  // The samples that the blocks cover.
  Size extent() const {
    return {blocks.width * shape.size.width, blocks.height * shape.size.height};
  }
};

// Interpolated values for adjacent samples of one row.
using GridRun = std::span<const uint8_t>;

// Gives, row after row, a grid's values for some columns of one row of blocks.
class TileInterpolator {
 public:
  static constexpr int kMaxWidth = 256;

  // Samples `left` to `left + width - 1`.
  TileInterpolator(const BlockGrid& grid, int blockRow, int left, int width);

  // Valid until the next call.
  GridRun NextRow();

 private:
  // With blocks of kBlockWidth samples, or of any width for 0.
  template <int kBlockWidth>
  void Start(const BlockGrid& grid, int blockRow, int left);

  int width_;
  int shift_;
  // Down a column of a block the sum is linear, so a row costs one addition for each sample.
  std::array<int32_t, kMaxWidth> sums_;
  std::array<int32_t, kMaxWidth> slopes_;
  std::array<uint8_t, kMaxWidth> values_;
};

// The next tile of a row of blocks: adjacent blocks that have weight, at or after sample `left` and
// inside `area`. Empty when there is none.
Rect NextWeightedTile(const BlockGrid& weights, Size area, int blockRow, int left);

// Calls kernel(Point at, GridRun weights, GridRun others...) for the samples of every block that
// has a node other than 0 in `weights`. `at` is the first sample of the runs, counted from the
// corner of the top-left block, and no run leaves `area`. With blocks of an even width, at.x is
// even.
//
// The `others`, such as target values, have blocks of the same height and of any width.
template <typename Kernel, std::same_as<BlockGrid>... Grids>
void ForEachWeightedRun(Size area, const BlockGrid& weights, Kernel&& kernel,
                        const Grids&... others) {
  const auto visit = [&](const Rect& tile, auto&&... interpolators) {
    for (int y = tile.y; y < Bottom(tile); ++y) {
      kernel(Point{tile.x, y}, interpolators.NextRow()...);
    }
  };
  for (int row = 0; row < weights.blocks.height; ++row) {
    for (Rect tile = NextWeightedTile(weights, area, row, 0); !IsEmpty(tile);
         tile = NextWeightedTile(weights, area, row, Right(tile))) {
      visit(tile, TileInterpolator(weights, row, tile.x, tile.width),
            TileInterpolator(others, row, tile.x, tile.width)...);
    }
  }
}

// A tone table as the distance that each value has to go.
class ToneShift {
 public:
  explicit ToneShift(const ToneLut& lut);

  // value + (lut[value] - value) * weight / 256, rounded down.
  uint8_t operator()(uint8_t value, int weight) const {
    return static_cast<uint8_t>(value + ((distances_[value] * weight) >> 8));
  }

 private:
  std::array<int32_t, 256> distances_;
};

// Moves the samples of `channel`, whose corner is that of the top-left block, toward their table
// values by weight / 256.
void ApplyLutUnderGrid(const Channel& channel, const BlockGrid& weights, const ToneLut& lut);

}  // namespace mirel
