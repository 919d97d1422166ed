// How far, and toward what, smoothing pulls each part of a skin region.
//
// The work is done on a grid of cells that is coarser than the image. A cell's level is the
// strength over the local noise, so that skin is evened out and edges are not. Its target is the
// local mean.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/status.h"
#include "effects/skin/skin_map.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

// The level at which a pixel is replaced by its target.
inline constexpr int kFullLevel = 128;

inline constexpr int kProgressPerPass = 90;

// What holds for all regions of one image.
struct SmoothingJob {
  const Beautifier& beautifier;
  const SkinMap& skin;
  Size gridSize;
  ScaleFactors gridToImage;
  ScaleFactors workToGrid;
  int smoothingStrength;
  bool largeFace;      // Whether local means are of 16 x 16 cells, and not of 8 x 8.
  int progressShares;  // Into how many the progress is divided.

  // Reports one of `steps` steps of a pass over one share.
  Status ReportProgress(int units, int steps) const {
    const auto share = static_cast<int>(units / (int64_t{progressShares} * steps));
    return beautifier.ReportProgress(PROGRESS_STEP, share) ? Status::kCancelled : Status::kOk;
  }
};

// One byte of each for every cell of a region.
struct RegionMaps {
  Rect region;  // On the grid.
  GrayImage levels;
  GrayImage targets;
};

// Allocates and fills the maps of `maps.region`, which lies inside the grid. The eyes and mouth of
// `face`, which may be null, are smoothed a little less.
Status BuildRegionMaps(const SmoothingJob& job, const FaceEntry* face, RegionMaps& maps);

// Softens both maps, so that the cells do not show.
Status PostFilterRegionMaps(const SmoothingJob& job, const RegionMaps& maps);

}  // namespace mirel
