// Frame preparation: what every detection does before it scans.
#pragma once

#include <cstdint>

namespace mirel::detector {

// The supported angle nearest to `angle` (brought into -179..180), first in the level scan's order
// on ties.
int32_t NearestAllowedAngle(int32_t angle);

}  // namespace mirel::detector
