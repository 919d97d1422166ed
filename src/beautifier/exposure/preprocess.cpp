#include "beautifier/operations.h"

namespace mirel {

Status BeautifierPreprocess(Beautifier&, EngineImage*, const BeautifierFace*, int32_t,
                            const PreprocessParams*) {
  return Status::kNotSupported;
}

}  // namespace mirel
