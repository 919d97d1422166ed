#include "analysis/analyze_features.h"

namespace mirel {

Status AnalyzeFaceFeatures(Beautifier&, std::span<const BeautifierFace>, bool) {
  return Status::kNotSupported;
}

}  // namespace mirel
