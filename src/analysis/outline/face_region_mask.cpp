#include "analysis/outline/face_region_mask.h"

#include "image/channel.h"
#include "image/components.h"
#include "image/face_geometry.h"
#include "image/mask.h"
#include "image/resize.h"
#include "state/face_entry.h"

namespace mirel {
namespace {

constexpr uint8_t kSkin = 1;

// The triangle (84, 161), (150, 117), (120, 195) of the Cb-Cr plane, neither dark nor glaring.
constexpr bool IsSkin(Yuv pixel) {
  const int cb = pixel.u;
  const int cr = pixel.v;
  return ((128 - cr) * 49 < (cb - 133) * 33) & ((cb - 133) * 58 < (161 - cr) * 22) &
         ((cr - 161) * 27 < (cb - 84) * 25) & (pixel.y >= 51) & (pixel.y <= 219);
}

Status MarkSkin(Heap& heap, const EngineImage& image, Size size, GrayImage& mask) {
  Image small;
  MIREL_TRY(ResizeImage(heap, image, size, small));
  mask = GrayImage::Allocate(heap, SizeOf(small));
  if (!mask) return Status::kOutOfMemory;
  WithYuv(small, [view = mask.view()](auto pixels) {
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) view.at(x, y) = IsSkin(pixels.at(x, y)) ? kSkin : 0;
    }
  });

  // An opening removes specks, and thin bridges to a skin-coloured background.
  MIREL_TRY(DilateMask3x3(heap, mask, mask, 0, kSkin));
  return DilateMask3x3(heap, mask, mask, kSkin, 0);
}

// Whether at least two of the 5 x 5 pixels round the point belong to the region.
bool Surrounds(const Blob& region, Point point) {
  int members = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) members += region.contains(point + Point{dx, dy});
  }
  return members >= 2;
}

// The first face whose eyes have their middle in the region's box decides.
bool BelongsToFace(const Blob& region, std::span<const BeautifierFace> faces, Size image,
                   Size mask) {
  for (const BeautifierFace& face : faces) {
    const BeautifierFace small =
        ClipFaceToImage(ScaleBeautifierFace(face, ScaleBetween(image, mask)), mask);
    const Point eyes = Centre(small.firstEyeBox) + Centre(small.secondEyeBox);
    const Point middle = {eyes.x / 2, eyes.y / 2};
    if (!Contains(region.box, middle)) continue;
    return Surrounds(region, middle) &&
           CheckRectInImage(small.rect, small.firstEyeBox, small.secondEyeBox, mask);
  }
  return false;
}

}  // namespace

Status BuildFaceRegionMask(Heap& heap, const EngineImage& image,
                           std::span<const BeautifierFace> faces, Size size, int minArea,
                           GrayImage& mask) {
  MIREL_TRY(MarkSkin(heap, image, size, mask));
  BlobList regions;
  MIREL_TRY(LabelComponents(heap, mask, mask.bounds(), kSkin, regions));
  mask.fill(0);
  MIREL_TRY(SelectComponentsByArea(regions, minArea));
  for (Blob& region : regions) {
    region.valid = region.valid && BelongsToFace(region, faces, SizeOf(image), mask.size());
  }
  return PaintComponents(mask, regions, kSkin) > 0 ? Status::kOk : Status::kNotApplicable;
}

}  // namespace mirel
