// What face slimming needs to know of a face: how wide it is, and the box that the warp may move.
#pragma once

#include <span>

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Writes the slimming fields of the record, for a face with both eye boxes inside the image.
// `skin` is from BuildFaceRegionMask. kNotApplicable when nothing is left of the face on it.
Status MeasureSlimmingOutline(const Beautifier& beautifier, ConstGrayView skin,
                              const BeautifierFace& face, FaceCacheRecord& record);

// Withdraws slimming from each face, in order, whose warp would move another face, or overlap the
// larger warp of one.
void WithdrawConflictingOutlines(const Beautifier& beautifier,
                                 std::span<const BeautifierFace> faces);

}  // namespace mirel
