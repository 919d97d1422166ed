// Keeping the areas of neighbouring faces from being treated twice.
#pragma once

#include <algorithm>
#include <span>

#include "base/geometry.h"

namespace mirel {

// Until no two active regions touch: the larger of the first such pair (on a tie, the later one)
// grows to cover both, and the other becomes inactive. A Region has `Rect rect` and `bool active`.
template <typename Region>
void MergeTouchingRegions(std::span<Region> regions) {
  const auto mergeFirstPair = [regions] {
    for (size_t i = 0; i < regions.size(); ++i) {
      Region& first = regions[i];
      for (Region& second : regions.subspan(i + 1)) {
        if (!first.active || !second.active || !Touches(first.rect, second.rect)) continue;
        const bool firstStays = Area(first.rect) > Area(second.rect);
        (firstStays ? first : second).rect = Union(first.rect, second.rect);
        (firstStays ? second : first).active = false;
        return true;
      }
    }
    return false;
  };
  while (mergeFirstPair()) {
  }
}

}  // namespace mirel
