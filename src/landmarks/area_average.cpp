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

// The source columns under a pixel: the first and the last, counted from `origin`, and how much of
// each the pixel covers; it covers those between wholly.
struct ColumnCover {
  int32_t first;
  int32_t last;
  uint32_t firstWeight;
  uint32_t lastWeight;
};

ColumnCover CoverOf(int index, int32_t length, int bits, int origin) {
  const int32_t start = index * length;
  const int32_t end = start + length;
  const int first = start >> bits;
  const int last = (end - 1) >> bits;
  return {first - origin, last - origin, static_cast<uint32_t>(((first + 1) << bits) - start),
          static_cast<uint32_t>(end - (last << bits))};
}

// 16 bits hold the sum of 257 rows of 255.
constexpr int kRowsInSixteenBits = 257;

// sums = firstWeight * first + lastWeight * last
void WeighRows(std::span<const uint8_t> first, uint32_t firstWeight, const uint8_t* __restrict last,
               uint32_t lastWeight, uint32_t* __restrict sums) {
  for (size_t x = 0; x < first.size(); ++x) sums[x] = first[x] * firstWeight + last[x] * lastWeight;
}

void SetRow(std::span<const uint8_t> row, uint16_t* __restrict wholeSums) {
  for (size_t x = 0; x < row.size(); ++x) wholeSums[x] = row[x];
}

void AddRow(std::span<const uint8_t> row, uint16_t* __restrict wholeSums) {
  for (size_t x = 0; x < row.size(); ++x) wholeSums[x] += row[x];
}

// sums += wholeSums << bits
void AddWholeRows(std::span<const uint16_t> wholeSums, int bits, uint32_t* __restrict sums) {
  for (size_t x = 0; x < wholeSums.size(); ++x) sums[x] += uint32_t{wholeSums[x]} << bits;
}

// The weighted sums of the columns under the target row: the first and the last source row in
// part, those between wholly, which 16 bits add up without weights.
void SumColumns(ConstGrayView columns, int index, const Coverage& coverage,
                uint16_t* __restrict wholeSums, uint32_t* __restrict sums) {
  const ColumnCover rows = CoverOf(index, coverage.height, coverage.bits, 0);
  if (rows.first == rows.last) {
    const uint32_t weight = rows.firstWeight + rows.lastWeight - (1u << coverage.bits);
    WeighRows(columns.span(rows.first), weight, columns.row(rows.first), 0, sums);
    return;
  }
  WeighRows(columns.span(rows.first), rows.firstWeight, columns.row(rows.last), rows.lastWeight,
            sums);
  for (int row = rows.first + 1; row < rows.last; row += kRowsInSixteenBits) {
    const int end = std::min(row + kRowsInSixteenBits, rows.last);
    SetRow(columns.span(row), wholeSums);
    for (int next = row + 1; next < end; ++next) AddRow(columns.span(next), wholeSums);
    AddWholeRows({wholeSums, static_cast<size_t>(columns.width)}, coverage.bits, sums);
  }
}

// totals[i] is the sum of sums[0 .. i - 1].
void Accumulate(std::span<const uint32_t> sums, uint64_t* __restrict totals) {
  uint64_t total = 0;
  totals[0] = 0;
  for (size_t i = 0; i < sums.size(); ++i) totals[i + 1] = total += sums[i];
}

// A pixel's sum is its first and last columns' in part and the whole of those between, which the
// running totals give without a loop; where the first column is the last, the terms still add up
// to its covered part, modulo 2^64 on the way.
void AverageColumns(std::span<const ColumnCover> covers, const uint64_t* totals,
                    const Coverage& coverage, uint8_t* __restrict row) {
  const uint64_t whole = uint64_t{1} << coverage.bits;
  for (size_t x = 0; x < covers.size(); ++x) {
    const ColumnCover& cover = covers[x];
    const uint64_t firstSum = totals[cover.first + 1] - totals[cover.first];
    const uint64_t lastSum = totals[cover.last + 1] - totals[cover.last];
    const uint64_t between = totals[cover.last] - totals[cover.first + 1];
    const uint64_t sum =
        cover.firstWeight * firstSum + cover.lastWeight * lastSum + whole * between;
    row[x] = static_cast<uint8_t>(RoundShiftUp<kGainBits>(sum * coverage.gain));
  }
}

}  // namespace

// target = sum(source * covered) / sum(covered): a target row's source rows are summed in each
// column, then each pixel's columns, in 1 / 2^bits pixel, and the gain takes the sum back to Q0.
Status ShrinkByAveraging(Heap& heap, ConstGrayView source, Size whole, const Rect& part,
                         std::span<const ColumnSpan> spans, GrayView target) {
  const Coverage coverage = CoverageOf(source.size(), whole);
  const int left = part.x * coverage.width >> coverage.bits;
  const int right = ((Right(part) * coverage.width - 1) >> coverage.bits) + 1;
  const auto covers = HeapArray<ColumnCover>::Allocate(heap, part.width);
  const auto wholeSums = HeapArray<uint16_t>::Allocate(heap, right - left);
  const auto sums = HeapArray<uint32_t>::Allocate(heap, right - left);
  const auto totals = HeapArray<uint64_t>::Allocate(heap, right - left + 1);
  if (!covers || !wholeSums || !sums || !totals) return Status::kOutOfMemory;
  for (int x = 0; x < part.width; ++x) {
    covers[x] = CoverOf(part.x + x, coverage.width, coverage.bits, left);
  }

  for (int y = 0; y < part.height; ++y) {
    const ColumnSpan span = spans[y];
    if (span.left >= span.right) continue;
    const int first = covers[span.left].first;
    const int after = covers[span.right - 1].last + 1;
    const ConstGrayView columns = source.crop({left + first, 0, after - first, source.height});
    SumColumns(columns, part.y + y, coverage, wholeSums.data(), sums.data() + first);
    Accumulate(sums.span().subspan(first, after - first), totals.data() + first);
    AverageColumns(covers.span().subspan(span.left, span.right - span.left), totals.data(),
                   coverage, target.row(y) + span.left);
  }
  return Status::kOk;
}

}  // namespace mirel::landmarks
