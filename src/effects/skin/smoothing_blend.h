// Carries the cells' levels and targets back to the luma of the image.
#pragma once

#include <optional>

#include "base/geometry.h"
#include "base/status.h"
#include "effects/skin/smoothing_cells.h"

namespace mirel {

// For the selective blend, which lifts what is a little darker than its target, such as pores and
// lines, and spares what is brighter or far darker.
struct SmoothingThresholds {
  int regionLuma;
  int offset;  // Lowers the thresholds, so that darker pixels are lifted too.
};

// Blends the cells of `area`, on the grid, which lies inside the maps' region and leaves out the
// grid's last row and column. A cell reaches from its centre in the image to those of the next
// cells. Without thresholds every pixel is pulled alike.
Status BlendRegion(const SmoothingJob& job, const RegionMaps& maps, const Rect& area,
                   const std::optional<SmoothingThresholds>& thresholds);

}  // namespace mirel
