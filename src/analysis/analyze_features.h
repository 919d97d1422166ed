// Decides which features apply to each face, and measures what their effects will need.
#pragma once

#include <span>

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

enum class AnalysisScope { kEnabledFeatures, kAllFeatures };

// Fills the records that PrepareFaceRecords made for these faces, which are in the coordinates of
// the beautifier's image. What a record already holds is not measured again, but its faceMask is
// rebuilt.
//
// kOk when a feature applies, otherwise kNotApplicable. A stage that fails costs the face its
// feature, and is tried again by the next analysis. The other stages still run; kOutOfMemory, and
// kFailed for a thread that did not start, then remain the result.
Status AnalyzeFaceFeatures(const Beautifier& beautifier, std::span<const BeautifierFace> faces,
                           AnalysisScope scope);

}  // namespace mirel
