// Shrinking a plane without aliasing.
#pragma once

#include <span>

#include "base/status.h"
#include "image/plane.h"

namespace mirel::landmarks {

// Columns from `left` up to, not including, `right`.
struct ColumnSpan {
  int left;
  int right;
};

// `source` shrunk to `whole`, which is not empty and no larger than `source` either way: each pixel
// the mean of the source pixels that it covers, partly covered ones counting in part. Only some
// pixels of `part`, a rectangle within `whole`, are made: in each of its rows those of the row's
// span, in the part's own columns. They go to `target`, of the part's size.
Status ShrinkByAveraging(Heap& heap, ConstGrayView source, Size whole, const Rect& part,
                         std::span<const ColumnSpan> spans, GrayView target);

}  // namespace mirel::landmarks
