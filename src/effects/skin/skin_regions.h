// From the skin map to the areas that smoothing treats one by one.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "effects/skin/skin_map.h"
#include "state/beautifier.h"

namespace mirel {

struct SkinRegion {
  Rect rect = {};                   // In work coordinates.
  bool smoothingRegion = false;     // Whether the mode that keeps to faces takes it.
  const FaceEntry* face = nullptr;  // Whose skin it is, if anybody's.
};

// Cleans the map: the cores of large areas stay skin, and all other skin becomes weak. Lists those
// areas, joined where their boxes overlap; in mode 1, only those near a face. kNotApplicable when
// there is none.
Status BuildSkinMaskPlanes(const Beautifier& beautifier, SkinMap& map,
                           HeapArray<SkinRegion>& regions);

}  // namespace mirel
