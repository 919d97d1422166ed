// Decides whether a pair of irises is alike enough to be given catchlights, and finds the
// reflections that they have.
#pragma once

#include <optional>

#include "base/status.h"
#include "state/face_record.h"

namespace mirel {

// Writes the catchlight fields of a record whose irises were found for this face. kNotApplicable
// when one iris does not look like the mirror image of the other; kOutOfMemory leaves them.
Status AnalyzeCatchlights(Heap& heap, const EngineImage& image, const Rect& face,
                          FaceCacheRecord& record);

struct MirrorMatch {
  Point corner;
  int score;  // Of MirrorSsim.
};

// Tries corners in `searchArea`, a tenth of the pattern's width apart, for the rectangle that best
// mirrors `pattern`. Nothing unless it scores above `threshold`.
Status FindBestMirrorMatch(Heap& heap, const EngineImage& image, const Rect& pattern,
                           const Rect& searchArea, int threshold, std::optional<MirrorMatch>& best);

// The middle of the largest spot at the region's brightest luma. kFailed when that is not nearly
// white, or the spot's box is more than a tenth of the region.
Status LabelEyeBoxComponents(Heap& heap, const EngineImage& image, const Rect& region, Point& spot);

}  // namespace mirel
