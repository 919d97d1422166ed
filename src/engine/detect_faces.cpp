#include "engine/requests.h"

namespace mirel {

Status EngineDetectFaces(EngineObject&, const EngineImage*, EngineFace**, int32_t*) {
  return Status::kNotSupported;
}

}  // namespace mirel
