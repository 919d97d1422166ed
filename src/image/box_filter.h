// The mean over a square window, in place, at a cost that does not depend on the window.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/plane.h"

namespace mirel {

// Replaces each sample of the rectangle by the mean of the (window | 1)^2 samples round it. The
// window is clipped to the plane, not to the rectangle. Means are rounded down and use a Q20
// reciprocal, so a flat area can lose a level: 255 becomes 254 in a window of 3.
//
// A window below 2 does nothing and always succeeds; so does an empty rectangle. kBadArgument when
// the rectangle is not inside the plane. The plane is unchanged after an error.
Status BoxFilterPlane(Heap& heap, GrayView plane, const Rect& rect, int window);

inline Status BoxFilterPlane(Heap& heap, GrayView plane, int window) {
  return BoxFilterPlane(heap, plane, plane.bounds(), window);
}

// BoxFilterPlane, `passes` times over. Three or four passes come close to a Gaussian.
Status RepeatBoxFilter(Heap& heap, GrayView plane, const Rect& rect, int window, int passes);

inline Status RepeatBoxFilter(Heap& heap, GrayView plane, int window, int passes) {
  return RepeatBoxFilter(heap, plane, plane.bounds(), window, passes);
}

// A copy of the luma of a region inside an image, put through RepeatBoxFilter. For the formats of
// IsBeautifierFormat.
Status BlurredLuma(Heap& heap, const EngineImage& image, const Rect& region, int window, int passes,
                   GrayImage& blurred);

}  // namespace mirel
