// Extremes of a stretch of a profile, such as the row sums of a patch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace mirel {

// Both give the index of the first extreme in begin..end - 1, and `begin` when that is empty.
inline int FirstSmallest(std::span<const int32_t> profile, int begin, int end) {
  return static_cast<int>(std::min_element(profile.data() + begin, profile.data() + end) -
                          profile.data());
}

inline int FirstLargest(std::span<const int32_t> profile, int begin, int end) {
  return static_cast<int>(std::max_element(profile.data() + begin, profile.data() + end) -
                          profile.data());
}

}  // namespace mirel
