#include "effects/block_grid.h"

namespace mirel {
namespace {

bool HasWeight(const BlockGrid& weights, int column, int row) {
  const auto [topLeft, topRight, bottomLeft, bottomRight] = weights.CornersOf(column, row);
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
  const BlockShape shape = grid.shape;
  int column = left / shape.size.width;
  // The sample of the block's left edge, before `left` for the first block.
  int edge = -(left % shape.size.width);
  for (int i = 0; i < width; ++column, edge += shape.size.width) {
    const auto [topLeft, topRight, bottomLeft, bottomRight] = grid.CornersOf(column, blockRow);
    const int start = topLeft << shape.shift;
    const int across = shape.gainX * (topRight - topLeft);
    const int down = shape.gainY * (bottomLeft - topLeft);
    const int twist = bottomRight - bottomLeft - topRight + topLeft;
    // Affine in i, so that the loop runs on vectors.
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
  int column = left / block.width;
  while (left < limit && !HasWeight(weights, column, blockRow)) left = ++column * block.width;
  const int top = blockRow * block.height;
  if (left >= limit) return RectFromEdges(left, top, left, top);

  // The block at `left` has weight.
  const int end = std::min(limit, left + TileInterpolator::kMaxWidth);
  int right = ++column * block.width;
  while (right < end && HasWeight(weights, column, blockRow)) right = ++column * block.width;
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
