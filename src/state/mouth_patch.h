// The upright patch in which a mouth is measured. Analysis stores lines in its coordinates, and
// whoever uses those lines cuts the same patch again.
#pragma once

#include <optional>

#include "base/geometry.h"
#include "image/contour_mask.h"
#include "image/face_geometry.h"
#include "image/rotated_patch.h"
#include "mirel/beautifier.h"
#include "state/face_record.h"

namespace mirel {

struct MouthPatch {
  MouthBox box;      // In image pixels.
  RotatedGrid grid;  // The same box, at the scale of an image of about 1024 pixels.
  int faceWidth;     // In pixels of the grid.
};

// For a face in the coordinates of the image. A roll of up to 7 degrees counts as none. Nothing for
// a face that lacks an eye box or is empty.
std::optional<MouthPatch> LocateMouthPatch(const BeautifierFace& face, Size image);

// The lines that analysis found in that patch; nothing for a null record or one that has none.
std::optional<ContourCurves> MouthLinesOf(const FaceCacheRecord* record);

}  // namespace mirel
