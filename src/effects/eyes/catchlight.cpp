// Catchlight: a highlight cut to the visible band of the iris, turned with the eyes and scaled to
// the iris.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "effects/eyes/eye_effects.h"
#include "effects/face_in_image.h"
#include "image/accessors.h"
#include "image/box_filter.h"
#include "image/face_geometry.h"
#include "image/mask.h"
#include "image/resize.h"
#include "image/resource_table.h"
#include "image/rotated_patch.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr int kCatchlightTypes = 5;
constexpr int kBandBlurPasses = 4;
constexpr int kBrightPercent = 4;

// An iris in the image.
struct Iris {
  Point centre;
  int radius;

  // On the image axis that is nearest to the face's vertical.
  int top;
  int middle;
  int bottom;
};

// The measurements are relative to the face rectangle's origin at the face width they were taken
// at, and `scale` (Q10) brings them to the face's present width.
Iris PlaceIris(const IrisResult& measured, const FaceEntry& face, Point origin, int scale) {
  // Values from a state blob can be anything; beyond this they miss every image alike.
  constexpr int kFar = 4 * kMaxImageSide;
  const auto scaled = [&](int value) { return std::clamp(ScaleQ10(value, scale), -kFar, kFar); };
  const Point centre = origin + Point{scaled(measured.irisCenter.x), scaled(measured.irisCenter.y)};
  const bool sideways = IsSideways(QuarterTurnOf(face.angle));
  // On a face turned a quarter the lids lie left and right of the iris, so their edges count from
  // the rectangle's x. With its origin at (100, 200) and a scaled top edge of 30, `top` is 130
  // there and 230 on an upright face.
  const int edgeOrigin = sideways ? origin.x : origin.y;
  return {.centre = centre,
          .radius = scaled(measured.irisRadius),
          .top = edgeOrigin + scaled(measured.irisTopEdge),
          .middle = sideways ? centre.x : centre.y,
          .bottom = edgeOrigin + scaled(measured.irisBottomEdge)};
}

// The clip stops one short of the image's last column and row. A square that misses the image
// comes out empty, which LightFace finds through `room`.
Rect SquareRound(Point centre, int radius, const EngineImage& image) {
  const Rect square = {centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
  return AlignRectToChroma(Intersect(square, {0, 0, image.width - 1, image.height - 1}),
                           image.format);
}

// The template's opacity, faded out toward the lids of the narrower eye. The shorter side of the
// template stands for `diameter`.
Status CutToVisibleBand(Heap& heap, ConstGrayView opacity, const std::array<Iris, 2>& irises,
                        int diameter, GrayImage& band) {
  // From image pixels to template pixels: a template side of 200 over a diameter of 50 gives 4096,
  // a factor of four. The diameter must not be 0.
  const int scale = RatioQ10(std::min(opacity.width, opacity.height), diameter);
  // Both eyes share one band, so each side keeps the smaller distance from iris middle to lid: 30
  // and 22 give 22. Starting at the full height caps irises whose lids lie far off.
  int up = opacity.height;
  int down = opacity.height;
  for (const Iris& iris : irises) {
    const int middle = ScaleQ10(iris.middle, scale);
    up = std::min(up, std::abs(middle - ScaleQ10(iris.top, scale)));
    down = std::min(down, std::abs(ScaleQ10(iris.bottom, scale) - middle));
  }

  band = GrayImage::Zeroed(heap, opacity.size());
  if (!band) return Status::kOutOfMemory;
  // The extra row is the middle itself. With height 100, `up` 20 and `down` 30 the band covers
  // rows 30 to 80.
  FillRect(band, {0, band.height / 2 - up, band.width, up + down + 1}, 255);
  // Blurred before the opacity is multiplied in, so that only the lid edges soften and the
  // template's own outline stays as drawn.
  MIREL_TRY(RepeatBoxFilter(heap, band, band.height / 4, kBandBlurPasses));
  for (int y = 0; y < band.height; ++y) {
    for (int x = 0; x < band.width; ++x) band.at(x, y) = (band.at(x, y) * opacity.at(x, y)) >> 8;
  }
  return Status::kOk;
}

// The plane turned by `roll`, with its longer side brought to that of `room`.
Status FitToIris(Heap& heap, ConstGrayView plane, int roll, Size room, GrayImage& fitted) {
  GrayImage turned;
  MIREL_TRY(RotateMask(heap, plane, -roll, turned));
  // Both sides are kept even. A turned plane of 120 x 80 in a room of 41 x 41 becomes 40 x 26.
  Size size = {room.width & ~1, room.height & ~1};
  if (turned.width > turned.height) {
    size.height = (turned.height * size.width / turned.width) & ~1;
  } else {
    size.width = (turned.width * size.height / turned.height) & ~1;
  }
  // Rounding to even can bring a narrow room or a thin plane down to 0.
  if (IsEmpty(size)) return Status::kNotApplicable;

  fitted = GrayImage::Allocate(heap, size);
  if (!fitted) return Status::kOutOfMemory;
  ResizePlane(turned, fitted);
  return Status::kOk;
}

// The highest level above which kBrightPercent of the rectangle's luma lies.
int BrightLumaLevelInRect(const EngineImage& image, const Rect& rect) {
  // Counts down from 255 until the share is reached, and stops at 0 at the latest. In a rectangle
  // of 400 pixels it takes 16: if 10 have luma 250 and 6 have 240, the result is 239.
  const Histogram histogram = LumaHistogram(image, rect);
  int level = 255;
  int64_t above = 0;
  while (level > 0 && 100 * above < kBrightPercent * Area(rect)) above += histogram[level--];
  return level;
}

// Everything that can fail comes before the first blend, so a refused allocation leaves this
// face's eyes as they were.
Status LightFace(const Beautifier& beautifier, const FaceEntry& face,
                 const DecodedTemplate& highlight) {
  const std::optional<BeautifierFace> placed = FaceInImage(beautifier, face);
  if (!placed) return Status::kBadArgument;
  const FaceCacheRecord* record = beautifier.RecordOf(face);
  // The width is the divisor of `scale` below, so it has to be checked first.
  if (record == nullptr || !record->catchlightAccepted || record->catchlightFaceWidth <= 0 ||
      !record->firstCatchlightIris.irisLocated || !record->secondCatchlightIris.irisLocated ||
      !face.valid || !HasEyeBoxes(face)) {
    return Status::kNotApplicable;
  }
  const EngineImage& image = beautifier.image;
  const Rect& faceRect = placed->rect;
  const int scale = RatioQ10(faceRect.width, record->catchlightFaceWidth);
  const std::array irises = {
      PlaceIris(record->firstCatchlightIris, face, Origin(faceRect), scale),
      PlaceIris(record->secondCatchlightIris, face, Origin(faceRect), scale)};
  // One radius for both eyes, because the same patch is blended on each.
  const int radius = (irises[0].radius + irises[1].radius) >> 1;
  const Rect first = SquareRound(irises[0].centre, radius, image);
  const Rect second = SquareRound(irises[1].centre, radius, image);
  // An iris at the image's border has a clipped square, and the shared patch must fit the smaller
  // of the two.
  const Size room = {std::min(first.width, second.width), std::min(first.height, second.height)};
  if (IsEmpty(room)) return Status::kNotApplicable;

  Heap& heap = *beautifier.heap;
  const int roll = EyeDistanceAndRoll(first, second, 0).angle;
  GrayImage patch;
  GrayImage band;
  GrayImage patchMask;
  MIREL_TRY(
      CutToVisibleBand(heap, highlight.mask, irises, std::min(room.width, room.height), band));
  // Image and band get the same roll and room, so that the opacity stays over the pixels it
  // belongs to.
  MIREL_TRY(FitToIris(heap, highlight.image, roll, room, patch));
  MIREL_TRY(FitToIris(heap, band, roll, room, patchMask));

  // Eyes in shadow get a fainter light.
  const int brightness = BrightLumaLevelInRect(image, first) + BrightLumaLevelInRect(image, second);
  // The brightness is a sum of two levels, at most 510, so the shift by 9 keeps the strength below
  // the feature's level. Level 200 with brightness 180 + 140 gives 125. Both eyes are measured
  // before either is lit, so the first highlight cannot raise the second's strength.
  const int strength = (beautifier.catchlightLevel * brightness) >> 9;
  HighlightBlend(image, patch, patchMask, first, strength);
  HighlightBlend(image, patch, patchMask, second, strength);
  return Status::kOk;
}

}  // namespace

Status ApplyCatchlight(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  const int type = beautifier.catchlightType;
  // Types count from 1 and pick the table entry below, so anything outside the range has to stop
  // here.
  if (type < 1 || type > kCatchlightTypes) return Status::kBadArgument;

  DecodedTemplate highlight;
  // Decoded once, then shared by all faces.
  MIREL_TRY(DecodeResource(*beautifier.heap, kResourceTable[kFirstCatchlightTemplate + type - 1],
                           highlight));
  for (const FaceEntry& face : beautifier.faceEntries) {
    // A face that is merely not applicable is passed over. An error ends the loop, and the faces
    // lit before it stay lit.
    if (const Status status = LightFace(beautifier, face, highlight); IsError(status))
      return status;
  }
  return Status::kOk;
}

}  // namespace mirel
