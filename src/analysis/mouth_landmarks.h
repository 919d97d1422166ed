#pragma once

#include "state/beautifier.h"

namespace mirel {

Status RefineMouthLandmarks(Beautifier& beautifier, std::span<FaceEntry> faces,
                            ScaleFactors toImage);

}  // namespace mirel
