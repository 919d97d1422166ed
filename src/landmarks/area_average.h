// Shrinking a plane without aliasing.
#pragma once

#include "base/status.h"
#include "image/plane.h"

namespace mirel::landmarks {

// Each pixel of `target`, which is not empty and no larger than `source` either way, becomes the
// mean of the source pixels that it covers, partly covered ones counting in part.
Status ShrinkByAveraging(Heap& heap, ConstGrayView source, GrayView target);

}  // namespace mirel::landmarks
