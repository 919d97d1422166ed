/*
 * Refuses every state export with kNotSupported and writes to no argument.
 */
#include "engine/requests.h"

namespace mirel {

Status EngineExportState(EngineObject&, uint32_t, const EngineFace*, int32_t, uint8_t*, uint32_t*) {
  return Status::kNotSupported;
}

}  // namespace mirel
