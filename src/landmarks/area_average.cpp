#include "landmarks/area_average.h"

#include <algorithm>

namespace mirel::landmarks {
namespace {

constexpr int kGainBits = 36;

// How much of the source a target pixel covers, in 1 / 2^bits pixel.
struct Coverage {
  int bits;
  int32_t width;
  int32_t height;
  uint64_t gain;  // 1 / (width * height) with kGainBits fraction bits.
};

// The finer precision serves while a pixel's weighted sum fits 32 bits.
Coverage CoverageOf(Size source, Size target) {
  const int32_t width = (source.width << 8) / target.width;
  const int32_t height = (source.height << 8) / target.height;
  const uint64_t area = uint64_t{1} * width * height;
  if (height > 256 && area >> 16 <= 257) {
    return {8, width, height, ((uint64_t{1} << 32) / area) << (kGainBits - 32)};
  }
  return {6, width >> 2, height >> 2,
          uint64_t{1} * ((target.width << 12) / source.width) *
              ((target.height << 12) / source.height)};
}

// Calls visit(pixel, weight) for the pixels under the stretch of this length with this index.
template <typename Visit>
void ForEachCovered(int index, int32_t length, int bits, Visit visit) {
  const int32_t end = (index + 1) * length;
  for (int32_t position = index * length; position < end;) {
    const int pixel = position >> bits;
    const int32_t next = std::min((pixel + 1) << bits, end);
    visit(pixel, static_cast<uint16_t>(next - position));
    position = next;
  }
}

void AddRow(std::span<const uint8_t> row, uint16_t weight, uint32_t* __restrict sums) {
  for (size_t x = 0; x < row.size(); ++x) sums[x] += static_cast<uint16_t>(row[x] * weight);
}

}  // namespace

Status ShrinkByAveraging(Heap& heap, ConstGrayView source, GrayView target) {
  const auto columnSums = HeapArray<uint32_t>::Allocate(heap, source.width);
  if (!columnSums) return Status::kOutOfMemory;

  const Coverage coverage = CoverageOf(source.size(), target.size());
  for (int y = 0; y < target.height; ++y) {
    std::ranges::fill(columnSums, 0);
    ForEachCovered(y, coverage.height, coverage.bits, [&](int row, uint16_t weight) {
      AddRow(source.span(row), weight, columnSums.data());
    });
    uint8_t* row = target.row(y);
    for (int x = 0; x < target.width; ++x) {
      uint64_t sum = 0;
      ForEachCovered(x, coverage.width, coverage.bits, [&](int column, uint16_t weight) {
        sum += uint64_t{columnSums[column]} * weight;
      });
      row[x] = static_cast<uint8_t>(RoundShiftUp<kGainBits>(sum * coverage.gain));
    }
  }
  return Status::kOk;
}

}  // namespace mirel::landmarks
