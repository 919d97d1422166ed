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
  int dx = left % shape.size.width;
  for (int i = 0; i < width; ++column, dx = 0) {
    const auto [topLeft, topRight, bottomLeft, bottomRight] = grid.CornersOf(column, blockRow);
    const int across = shape.gainX * (topRight - topLeft);
    const int down = shape.gainY * (bottomLeft - topLeft);
    const int twist = bottomRight - bottomLeft - topRight + topLeft;
    for (const int end = std::min(width, i + shape.size.width - dx); i < end; ++i, ++dx) {
      sums_[i] = (topLeft << shape.shift) + dx * across;
      slopes_[i] = down + dx * twist;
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
  const auto isWeighted = [&](int x) { return HasWeight(weights, x / block.width, blockRow); };
  const auto nextBlock = [&](int x) { return (x / block.width + 1) * block.width; };

  while (left < limit && !isWeighted(left)) left = nextBlock(left);
  const int end = std::min(limit, left + TileInterpolator::kMaxWidth);
  int right = left;
  while (right < end && isWeighted(right)) right = nextBlock(right);

  const int top = blockRow * block.height;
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
