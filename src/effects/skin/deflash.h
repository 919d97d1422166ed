// Deflash: takes the shine of a flash off faces.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// kNotApplicable when no face has both eye boxes, or no skin is found; kOk also when nothing
// shines.
Status ApplyDeflash(const Beautifier& beautifier);

}  // namespace mirel
