// A face of the work image, brought to the image that the effects change.
#pragma once

#include <optional>

#include "image/face_geometry.h"
#include "state/beautifier.h"

namespace mirel {

// The face's rectangle and boxes in the image, cut to it where rounding let them overhang; nothing
// when an eye box misses the face.
inline std::optional<BeautifierFace> FaceInImage(const Beautifier& beautifier,
                                                 const FaceEntry& entry) {
  const Size size = beautifier.imageSize();
  const BeautifierFace face =
      ClipFaceToImage(ScaleBeautifierFace(entry, beautifier.imageToWork), size);
  if (!CheckRectInImage(face.rect, face.firstEyeBox, face.secondEyeBox, size)) return std::nullopt;
  return face;
}

}  // namespace mirel
