#include "analysis/mouth_landmarks.h"

namespace mirel {

Status RefineMouthLandmarks(Beautifier&, std::span<FaceEntry>, ScaleFactors) {
  return Status::kNotSupported;
}

}  // namespace mirel
