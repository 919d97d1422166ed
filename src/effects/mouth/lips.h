// Lipstick, lip-liner and lip sharpening, for every face with plausible landmarks.
//
// A face that fails does not stop the others. See CombineFaceResults.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Tints both lips. kNotApplicable unless some such face also has eye boxes.
Status ApplyLipstick(const Beautifier& beautifier);

// Draws along the outer contour. kNotApplicable when there is no such face.
Status ApplyLipliner(const Beautifier& beautifier);

// An unsharp mask on the luma of the lips, for such faces with eye boxes: the type chooses its
// radius and the level its gain. kNotApplicable only when there is no face at all.
Status ApplyLipSharpening(const Beautifier& beautifier);

}  // namespace mirel
