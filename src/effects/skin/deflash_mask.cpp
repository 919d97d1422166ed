#include "effects/skin/deflash_mask.h"

#include <algorithm>

#include "effects/skin/colour_cloud.h"
#include "effects/skin/face_regions.h"
#include "image/accessors.h"
#include "image/components.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

constexpr uint8_t kMarked = 254;
constexpr int kSkinBoxTrim = 13;
constexpr int kMaxClosingRadius = 5;

// Of the middle two thirds of the face.
std::optional<ColourCloud> MeasureFace(const EngineImage& small, const FaceEntry& face,
                                       Size workSize) {
  const auto [x, y, width, height] = face.smallRect;
  const Rect middle = {x + width / 6, y + height / 6, width - width / 3, height - height / 3};
  auto cloud = ColourCloud::Measure(small, EvenRect(middle), SkinPercentileMode::kNormal);
  if (cloud) cloud->AllowForDarkFace({width, height}, workSize);
  return cloud;
}

// Marks the cloud's colours in the face's skin box, and returns their mean.
std::optional<Yuv> MarkSkin(const Beautifier& beautifier, const FaceEntry& face,
                            const ColourCloud& cloud, GrayView mask) {
  const Rect box = GrowRectEven(SkinBoxOf(face, kSkinBoxTrim), {}, beautifier.workSize);
  Rect cells = ScaleRectQ10(box, ScaleBetween(beautifier.workSize, mask.size()));
  Point corner = Origin(beautifier.WorkToImage(box));
  if (IsPacked422(beautifier.image.format)) {
    cells.x &= ~1;
    corner.x &= ~1;
  }
  const GrayView marks = mask.crop(ClipRectToImage(cells, mask.size()));

  const PixelReader pixels(beautifier.image);
  int64_t count = 0, sumY = 0, sumU = 0, sumV = 0;
  for (int y = 0; y < marks.height; ++y) {
    for (int x = 0; x < marks.width; ++x) {
      const Yuv colour =
          pixels.ReadPixel(corner.x + x * kDeflashMaskScale, corner.y + y * kDeflashMaskScale);
      if (!cloud.Contains(colour)) continue;
      marks.at(x, y) = kMarked;
      ++count;
      sumY += colour.y;
      sumU += colour.u;
      sumV += colour.v;
    }
  }
  if (count == 0) return std::nullopt;
  return Yuv{ClampToByte(sumY / count), ClampToByte(sumU / count), ClampToByte(sumV / count)};
}

int ClosingRadius(const Beautifier& beautifier) {
  int widest = 0;
  for (const FaceEntry& face : beautifier.faceEntries)
    widest = std::max(widest, face.smallRect.width);
  return std::min(beautifier.image.width * widest / beautifier.workSize.width / 80,
                  kMaxClosingRadius);
}

// Spreads `value` over a square of this radius; all else becomes `background`.
Status Spread(Heap& heap, GrayView mask, int radius, uint8_t value, uint8_t background) {
  for (int i = 0; i < radius; ++i) MIREL_TRY(DilateMask3x3(heap, mask, mask, value, background));
  return Status::kOk;
}

bool TouchesFace(const Beautifier& beautifier, const Blob& area) {
  const Rect centres = {area.box.x, area.box.y, area.box.width - 1, area.box.height - 1};
  return std::ranges::any_of(beautifier.faceEntries, [&](const FaceEntry& face) {
    constexpr int kToMask = kOneQ10 / kDeflashMaskScale;
    return Touches(centres, ScaleRectQ10(beautifier.WorkToImage(face.rect), {kToMask, kToMask}));
  });
}

Status FillHoles(Heap& heap, const Rect& box, GrayView mask) {
  BlobList gaps;
  const Status labelled = LabelComponents(heap, mask, box, 0, gaps);
  if (IsError(labelled)) return labelled;
  for (const Blob& gap : gaps) {
    if (IsEnclosedBy(gap.box, box)) PaintComponent(mask, gap, kMarked);
  }
  return Status::kOk;
}

// Keeps the areas at a face that are above 0.5 % of the mask, or all when none is so large, and
// fills their holes.
Status KeepWholeFaces(const Beautifier& beautifier, GrayView mask) {
  BlobList areas;
  MIREL_TRY(LabelComponents(*beautifier.heap, mask, mask.bounds(), kMarked, areas));
  const bool hasLargeArea = SelectComponentsByArea(areas, Area(mask.size()) / 200) == Status::kOk;
  for (Blob& area : areas) area.valid = area.valid && TouchesFace(beautifier, area);
  if (hasLargeArea) {
    mask.fill(0);
    PaintComponents(mask, areas, kMarked);
  }
  for (const Blob& area : areas) {
    if (area.valid) MIREL_TRY(FillHoles(*beautifier.heap, area.box, mask));
  }
  return Status::kOk;
}

}  // namespace

Status BuildDeflashMask(const Beautifier& beautifier, std::span<DeflashFace> faces,
                        GrayImage& mask) {
  Heap& heap = *beautifier.heap;
  Image small;
  MIREL_TRY(ResizeImage(heap, beautifier.image, beautifier.smallSize, small));
  mask = GrayImage::Zeroed(heap, CellsToCover(beautifier.imageSize(), kDeflashMaskScale));
  if (!mask) return Status::kOutOfMemory;
  for (DeflashFace& face : faces) {
    face.skinColours = MeasureFace(small, *face.entry, beautifier.workSize);
    if (face.skinColours) {
      face.deflashMean = MarkSkin(beautifier, *face.entry, *face.skinColours, mask);
    }
  }
  if (std::ranges::none_of(faces,
                           [](const DeflashFace& face) { return face.deflashMean.has_value(); }))
    return Status::kNotApplicable;
  const int radius = ClosingRadius(beautifier);
  MIREL_TRY(Spread(heap, mask, radius, kMarked, 0));
  MIREL_TRY(KeepWholeFaces(beautifier, mask));
  return Spread(heap, mask, radius, 0, kMarked);
}

}  // namespace mirel
