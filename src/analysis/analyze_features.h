#pragma once

#include "state/beautifier.h"

namespace mirel {

Status AnalyzeFaceFeatures(Beautifier& beautifier, std::span<const BeautifierFace> faces,
                           bool analyseAll);

}  // namespace mirel
