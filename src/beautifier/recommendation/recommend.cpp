#include "beautifier/operations.h"

namespace mirel {

Status BeautifierGetRecommendedConfigurations(Beautifier&, const EngineImage*,
                                              const BeautifierFace*, int32_t, BeautifierParams*) {
  return Status::kNotSupported;
}

}  // namespace mirel
