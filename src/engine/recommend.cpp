#include "engine/requests.h"

namespace mirel {

Status EngineGetRecommendedConfigurations(EngineObject&, const EngineImage*, EngineFace*, int32_t,
                                          EngineConfiguration*) {
  return Status::kNotSupported;
}

}  // namespace mirel
