// Blush: a soft tint on the cheeks that analysis found.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// The tint keeps to what has the skin colour of the largest face. kNotApplicable when no face has
// eye boxes, or the largest has no colour.
Status ApplyBlush(const Beautifier& beautifier);

}  // namespace mirel
