#include "engine/requests.h"

namespace mirel {

Status ClassifyFaces(EngineObject&, const EngineImage&, std::span<EngineFace>) {
  return Status::kNotSupported;
}

}  // namespace mirel
