// The upright, reduced patch in which a mouth is measured, and later found again by the effects.
#pragma once

#include <optional>

#include "image/contour_mask.h"
#include "image/face_geometry.h"
#include "image/rotated_patch.h"
#include "state/face_record.h"

namespace mirel {

struct MouthPatch {
  MouthBox box;      // In pixels of the image.
  RotatedGrid grid;  // The same box at about the scale of an image of 1024 pixels.
  int faceWidth;     // In pixels of the patch.
};

// For a face in image coordinates. Nothing when its rectangle or an eye box is empty.
std::optional<MouthPatch> PlaceMouthPatch(const BeautifierFace& face, Size image);

// The lines that analysis traced. Nothing when it found no mouth.
std::optional<ContourCurves> MouthCurvesOf(const FaceCacheRecord& record);

}  // namespace mirel
