// The last rows of an integral image: any box sum near the current row in four reads.
#pragma once

#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "base/heap.h"
#include "image/plane.h"

namespace mirel {

// The sums may wrap: the differences that make a box are still exact.
class RollingSums {
 public:
  static constexpr int kRows = 32;

  RollingSums(Heap& heap, int width) : ring_(Plane<uint32_t>::Zeroed(heap, {width, kRows})) {}

  explicit operator bool() const { return static_cast<bool>(ring_); }
  int rowCount() const { return rowCount_; }

  // Appends the row whose sample in column x is sample(x).
  template <typename Sample>
  void AddRow(Sample sample) {
    const uint32_t* above = row(rowCount_ - 1);
    uint32_t* sums = row(rowCount_++);
    uint32_t sum = 0;
    for (int x = 0, width = ring_.width; x < width; ++x) sums[x] = above[x] + (sum += sample(x));
  }

  // Of the `side` x `side` samples below and right of `corner`, whose row is among the last kRows.
  uint32_t Square(Point corner, int side) const {
    const uint32_t* top = row(corner.y) + corner.x;
    const uint32_t* bottom = row(corner.y + side) + corner.x;
    return bottom[side] - bottom[0] - top[side] + top[0];
  }

 private:
  uint32_t* row(int y) const { return ring_.row(y & (kRows - 1)); }

  Plane<uint32_t> ring_;
  int rowCount_ = 0;
};

}  // namespace mirel
