#include "engine/requests.h"

namespace mirel {

Status EngineAnalyzeFaces(EngineObject&, EngineImage*, EngineFace*, int32_t) {
  return Status::kNotSupported;
}

}  // namespace mirel
