#include "beautifier/operations.h"

namespace mirel {

Status BeautifierComputeExposureAndWBGrades(Beautifier&, EngineImage*, const BeautifierFace*,
                                            int32_t, uint8_t*, uint8_t*) {
  return Status::kNotSupported;
}

}  // namespace mirel
