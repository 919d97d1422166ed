// Both irises of a face.
#pragma once

#include "base/status.h"
#include "state/face_record.h"

namespace mirel {

// Searches both eye boxes, which lie inside the image, each on a thread of its own, and sets
// irisFound when the results look like a pair of eyes; otherwise kNotApplicable. kFailed when a
// thread does not start.
Status AnalyzeIrises(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                     FaceCacheRecord& record);

// Whether the radii differ by less than 0.6 of their mean, and the centres lie from 7 to under 14
// mean radii apart.
bool IsIrisPair(const IrisResult& first, const IrisResult& second);

}  // namespace mirel
