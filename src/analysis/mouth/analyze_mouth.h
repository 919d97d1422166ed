// Finds the lips of a face by their redness.
#pragma once

#include "base/status.h"
#include "state/face_record.h"

namespace mirel {

// Writes the mouth fields of the record, for a face that lies inside the image.
//
// kNotApplicable when the face has no eye boxes or shows no open mouth; lines that were traced but
// are nowhere clearly marked are stored all the same, without mouthFound. kBadArgument when the
// eyes are too close together to leave a patch.
Status AnalyzeMouth(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                    FaceCacheRecord& record);

}  // namespace mirel
