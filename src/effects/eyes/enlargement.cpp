// Eyes enlargement: chooses the faces and brings their irises into the image.
#include "effects/eyes/eye_effects.h"
#include "effects/eyes/magnify.h"
#include "effects/face_in_image.h"
#include "effects/face_results.h"

namespace mirel {
namespace {

// Both axes and the radius scale by the ratio of face widths. An iris at x 60 in a face measured
// 200 wide, now 500 wide at x 100, lands at 250. The measured width must not be 0, which
// EnlargeEyesOf checks first.
IrisCircle PlaceIris(const IrisResult& iris, int measuredFaceWidth, const Rect& face) {
  const auto scaled = [&](int origin, int value) {
    // Multiplied in 64 bits before the division, so neither the product nor a far-off result can
    // wrap.
    return SaturateToInt32(origin + int64_t{value} * face.width / measuredFaceWidth);
  };
  return {{scaled(face.x, iris.irisCenter.x), scaled(face.y, iris.irisCenter.y)},
          scaled(0, iris.irisRadius)};
}

Status EnlargeEyesOf(const Beautifier& beautifier, const FaceEntry& face) {
  const std::optional<BeautifierFace> placed = FaceInImage(beautifier, face);
  if (!placed) return Status::kBadArgument;
  const FaceCacheRecord* record = beautifier.RecordOf(face);
  if (record == nullptr || !record->irisFound || record->irisFaceWidth <= 0 ||
      !record->firstIris.irisLocated || !record->secondIris.irisLocated || !face.valid ||
      !HasEyeBoxes(face)) {
    return Status::kNotApplicable;
  }
  const Rect& faceRect = placed->rect;
  const IrisCircle irises[] = {PlaceIris(record->firstIris, record->irisFaceWidth, faceRect),
                               PlaceIris(record->secondIris, record->irisFaceWidth, faceRect)};
  const int level = beautifier.eyesEnlargementLevel;

  // Both eyes or neither.
  for (const IrisCircle& iris : irises) {
    // All checks come before the first magnification, because MagnifyEye changes the image in
    // place.
    MIREL_TRY(CheckEyeDiscInImage(iris, beautifier.imageSize(), level));
  }
  for (const IrisCircle& iris : irises) {
    MIREL_TRY(MagnifyEye(*beautifier.heap, beautifier.image, iris, level));
  }
  return Status::kOk;
}

}  // namespace

Status ApplyEyesEnlargement(const Beautifier& beautifier) {
  Status result = Status::kNotApplicable;
  for (const FaceEntry& face : beautifier.faceEntries) {
    const Status status = EnlargeEyesOf(beautifier, face);
    // Faces enlarged before the error keep their change.
    if (IsError(status)) return status;
    // Starts from kNotApplicable, which therefore stands when there are no faces.
    result = CombineFaceResults(result, status);
  }
  return result;
}

}  // namespace mirel
