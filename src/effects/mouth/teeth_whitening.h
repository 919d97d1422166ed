// Teeth whitening: brighter teeth, with less yellow and red in them.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// For every face whose mouth was found by analysis, shows teeth, and lies inside the image with the
// box round it; kNotApplicable when there is none. An error ends it at once.
Status ApplyTeethWhitening(const Beautifier& beautifier);

}  // namespace mirel
