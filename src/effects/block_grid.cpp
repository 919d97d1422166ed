#include "effects/block_grid.h"

namespace mirel {
namespace {

bool HasWeight(const BlockGrid& weights, const BlockGrid::NodeRows& rows, int column) {
  const auto [topLeft, topRight, bottomLeft, bottomRight] = weights.CornersOf(rows, column);
  return (topLeft | topRight | bottomLeft | bottomRight) != 0;
}

template <int kStep>
void ShiftRun(uint8_t* samples, GridRun weights, const ToneShift& shift) {
  for (const uint8_t weight : weights) {
    *samples = shift(*samples, weight);
    samples += kStep;
  }
}

}  // namespace

TileInterpolator::TileInterpolator(const BlockGrid& grid, int blockRow, int left, int width)
    : width_(width), shift_(grid.shape.shift) {
  switch (grid.shape.size.width) {
    case 2: Start<2>(grid, blockRow, left); break;
    case 4: Start<4>(grid, blockRow, left); break;
    case 8: Start<8>(grid, blockRow, left); break;
    case 16: Start<16>(grid, blockRow, left); break;
    default: Start<0>(grid, blockRow, left);
  }
}

template <int kBlockWidth>
void TileInterpolator::Start(const BlockGrid& grid, int blockRow, int left) {
  const BlockShape shape = grid.shape;
  const BlockGrid::NodeRows rows = grid.NodeRowsOf(blockRow);
  const int width = width_;
  int column = left / shape.size.width;
  // The sample of the block's left edge, before `left` for the first block.
  int edge = -(left % shape.size.width);
  for (int i = 0; i < width; ++column, edge += shape.size.width) {
    const auto [topLeft, topRight, bottomLeft, bottomRight] = grid.CornersOf(rows, column);
    const int start = topLeft << shape.shift;
    const int across = shape.gainX * (topRight - topLeft);
    const int down = shape.gainY * (bottomLeft - topLeft);
    const int twist = bottomRight - bottomLeft - topRight + topLeft;
    // Affine in i, so that the loops run on vectors; a whole block of a known width without a
    // count to test.
    if (kBlockWidth > 0 && edge >= 0 && edge + kBlockWidth <= width) {
      for (int dx = 0; dx < kBlockWidth; ++dx) {
        sums_[edge + dx] = start + dx * across;
        slopes_[edge + dx] = down + dx * twist;
      }
      i = edge + kBlockWidth;
      continue;
    }
    for (const int end = std::min(width, edge + shape.size.width); i < end; ++i) {
      sums_[i] = start + (i - edge) * across;
      slopes_[i] = down + (i - edge) * twist;
    }
  }
}

GridRun TileInterpolator::NextRow() {
  const int width = width_;
  const int shift = shift_;
  for (int i = 0; i < width; ++i) {
    values_[i] = static_cast<uint8_t>(sums_[i] >> shift);
    sums_[i] += slopes_[i];
  }
  return GridRun(values_).first(width);
}

Rect NextWeightedTile(const BlockGrid& weights, Size area, int blockRow, int left) {
  const Size block = weights.shape.size;
  const int limit = std::min(area.width, weights.extent().width);
  const BlockGrid::NodeRows rows = weights.NodeRowsOf(blockRow);
  int column = left / block.width;
  while (left < limit && !HasWeight(weights, rows, column)) left = ++column * block.width;
  const int top = blockRow * block.height;
  if (left >= limit) return RectFromEdges(left, top, left, top);

  // The block at `left` has weight.
  const int end = std::min(limit, left + TileInterpolator::kMaxWidth);
  int right = ++column * block.width;
  while (right < end && HasWeight(weights, rows, column)) right = ++column * block.width;
  return RectFromEdges(left, top, std::min(right, end), std::min(top + block.height, area.height));
}

ToneShift::ToneShift(const ToneLut& lut) {
  for (int value = 0; value < 256; ++value) distances_[value] = lut[value] - value;
}

void ApplyLutUnderGrid(const Channel& channel, const BlockGrid& weights, const ToneLut& lut) {
  const ToneShift shift(lut);
  WithStep(channel, [&]<int kStep>(ChannelView<kStep> samples) {
    ForEachWeightedRun(channel.size(), weights, [&](Point at, GridRun run) {
      ShiftRun<kStep>(&samples.at(at.x, at.y), run, shift);
    });
  });
}

}  // namespace mirel
