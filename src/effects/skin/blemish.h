// Blemish removal: finds small red spots on smooth skin and blends them into their surroundings.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// kNotApplicable without a face that has any colour. A face that fails is left as it was.
Status ApplyBlemishRemoval(const Beautifier& beautifier);

}  // namespace mirel
