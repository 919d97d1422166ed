// Between the engine's configuration and the beautifier's parameter record.
#pragma once

#include "mirel/beautifier.h"
#include "mirel/engine.h"

namespace mirel {

// Levels, and types that are a byte wide there, keep their low eight bits.
BeautifierParams ToParams(const EngineConfiguration& configuration);

// Writes every byte, the gaps between the fields as 0.
void ToConfiguration(const BeautifierParams& params, EngineConfiguration& configuration);

}  // namespace mirel
