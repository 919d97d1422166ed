/*
 * Places the patch for a mouth from the face's rectangle and eye boxes, and hands out the curves
 * that a record holds for it.
 */
#include "state/mouth_patch.h"

#include <cstdlib>

namespace mirel {
namespace {

constexpr int kFullDetailSide = 1024;
constexpr int kMaxIgnoredRoll = 7;

}  // namespace

std::optional<MouthPatch> PlaceMouthPatch(const BeautifierFace& face, Size image) {
  const int roll = EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, face.angle).angle;
  // Small rolls count as upright: 7 degrees becomes 0, while -10 stays.
  const int angle = std::abs(roll) <= kMaxIgnoredRoll ? 0 : roll;
  const auto box = FaceBoxFromEyes(face.rect, face.firstEyeBox, face.secondEyeBox, angle);
  if (!box) return std::nullopt;

  const int side = std::max({image.width, image.height, kFullDetailSide});
  // Rounds to the nearest whole multiple of 1024 first: a side of 1535 gives step 1, 1536 gives 2
  // and 4000 gives 4. The lower limit on `side` keeps the step from reaching 0 for small images.
  const int step = NearestPowerOfTwo((side + kFullDetailSide / 2) / kFullDetailSide);
  const auto reduce = [&](int value) { return ScaleQ10(value, kOneQ10 / step); };
  const RotatedGrid grid = {{reduce(box->centre.x), reduce(box->centre.y)},
                            {reduce(box->size.width), reduce(box->size.height)},
                            angle,
                            step};
  return MouthPatch{*box, grid, reduce(face.rect.width)};
}

// The spans look into the record's own paths, so use them before the record is cleared.
std::optional<ContourCurves> MouthCurvesOf(const FaceCacheRecord& record) {
  if (!record.mouthFound || !record.mouthUpperPath || !record.mouthLowerPath ||
      !record.mouthGapPath || record.mouthFirstColumn >= record.mouthLastColumn) {
    return std::nullopt;
  }
  return ContourCurves{record.mouthUpperPath.span(), record.mouthLowerPath.span(),
                       record.mouthGapPath.span(),   record.mouthFirstColumn,
                       record.mouthLastColumn,       record.mouthFaceWidth};
}

}  // namespace mirel
