#include "state/mouth_patch.h"

#include <algorithm>
#include <cstdlib>

namespace mirel {
namespace {

constexpr int kMaxIgnoredRoll = 7;

}  // namespace

std::optional<MouthPatch> LocateMouthPatch(const BeautifierFace& face, Size image) {
  const int roll = EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, face.angle).angle;
  const int angle = std::abs(roll) <= kMaxIgnoredRoll ? 0 : roll;
  const auto box = FaceBoxFromEyes(face.rect, face.firstEyeBox, face.secondEyeBox, angle);
  if (!box) return std::nullopt;

  const int step = NearestPowerOfTwo(RoundShiftUp<10>(std::max(image.width, image.height)));
  const auto reduce = [step](int value) { return ScaleQ10(value, kOneQ10 / step); };
  const RotatedGrid grid = {{reduce(box->centre.x), reduce(box->centre.y)},
                            {reduce(box->size.width), reduce(box->size.height)},
                            angle,
                            step};
  return MouthPatch{*box, grid, reduce(face.rect.width)};
}

std::optional<ContourCurves> MouthLinesOf(const FaceCacheRecord* record) {
  if (record == nullptr || !record->mouthFound || !record->mouthUpperPath ||
      !record->mouthLowerPath || !record->mouthGapPath ||
      record->mouthFirstColumn >= record->mouthLastColumn) {
    return std::nullopt;
  }
  return ContourCurves{.upper = record->mouthUpperPath.span(),
                       .lower = record->mouthLowerPath.span(),
                       .middle = record->mouthGapPath.span(),
                       .xStart = record->mouthFirstColumn,
                       .xEnd = record->mouthLastColumn,
                       .scaleDen = record->mouthFaceWidth};
}

}  // namespace mirel
