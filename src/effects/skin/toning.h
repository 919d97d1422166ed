// Skin toning: makes skin lighter, darker or the colour of a foundation.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Skin is what has the colour of the largest face, or an average one without faces. Mode 1 keeps to
// the heads and mode 2 takes the whole image. A foundation sets `skinToningMode` to 1 and a
// close-up sets it to 2, until the next configuration.
//
// kNotApplicable when the face has no colour. The image is unchanged unless the result is kOk.
Status ApplySkinToning(Beautifier& beautifier);

}  // namespace mirel
