/*
 * Refuses every state import with kNotSupported and leaves the face outputs unwritten.
 */
#include "engine/requests.h"

namespace mirel {

Status EngineImportState(EngineObject&, const uint8_t*, uint32_t, uint32_t, EngineFace**,
                         int32_t*) {
  return Status::kNotSupported;
}

}  // namespace mirel
