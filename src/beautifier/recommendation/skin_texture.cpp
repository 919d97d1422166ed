#include "beautifier/recommendation/skin_texture.h"

#include <algorithm>
#include <cstdlib>

#include "image/box_filter.h"
#include "image/channel.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

// In pixels of the sample.
constexpr int kSampleSide = 200;
constexpr int kBlurWindow = 21;
constexpr int kDetailWindow = 7;
constexpr int kEyeMargin = 11;

Size RoundUpToChroma(Size size, ImageFormat format) {
  return {size.width + (size.width & ChromaShiftX(format)),
          size.height + (size.height & ChromaShiftY(format))};
}

Rect MiddleOfFace(const Rect& face, const EngineImage& image) {
  const int border = std::max(face.width, face.height) / 2;
  const Rect corner = AlignRectToChroma({face.x + border / 2, face.y + border / 2}, image.format);
  const Size size = RoundUpToChroma({face.width - border, face.height - border}, image.format);
  return ClipRectToImage({corner.x, corner.y, size.width, size.height}, SizeOf(image));
}

// The region's luma, enlarged or reduced until its longer side is kSampleSide.
Status SampleLuma(Heap& heap, const EngineImage& image, const Rect& region, GrayImage& sample) {
  const int longer = std::max(region.width, region.height);
  const Size size = {region.width * kSampleSide / longer, region.height * kSampleSide / longer};
  Image crop;
  MIREL_TRY(AllocImageByFormat(heap, RoundUpToChroma(size, image.format), image.format, crop));
  MIREL_TRY(CropResizeToGray(image, region, crop));
  sample = CopyChannel(heap, LumaOf(crop));
  return sample ? Status::kOk : Status::kOutOfMemory;
}

// Replaces each pixel by the local mean of |pixel - blurred pixel|.
Status KeepFineDetail(Heap& heap, GrayImage& sample) {
  const auto blurred = GrayImage::CopyOf(heap, sample);
  if (!blurred) return Status::kOutOfMemory;
  MIREL_TRY(BoxFilterPlane(heap, blurred, kBlurWindow));
  std::ranges::transform(sample.samples(), blurred.samples(), sample.samples().begin(),
                         [](int a, int b) { return static_cast<uint8_t>(std::abs(a - b)); });
  return RepeatBoxFilter(heap, sample, kDetailWindow, 1);
}

// A box that starts above or left of the sample is moved into it, not cut, and so covers more.
void ClearEye(const Rect& box, const Rect& region, ImageFormat format, GrayView detail) {
  static constexpr int kReach = 1 << 29;  // The box is unchecked, and no sum may overflow.
  const auto bounded = [](int value) { return std::clamp(value, -kReach, kReach); };
  const Rect scaled =
      ScaleRectQ10({bounded(box.x) - region.x, bounded(box.y) - region.y, box.width, box.height},
                   ScaleBetween(SizeOf(region), detail.size()));
  const Rect grown = {bounded(scaled.x) - kEyeMargin, bounded(scaled.y) - kEyeMargin,
                      bounded(scaled.width) + 2 * kEyeMargin,
                      bounded(scaled.height) + 2 * kEyeMargin};
  FillRect(detail, ClipRectToImage(AlignRectToChroma(grown, format), detail.size()), 0);
}

// Detail below 3 is noise, and above 17 an edge of the nose or the mouth.
int SumOfSkinDetail(std::span<const uint8_t> detail) {
  constexpr int kNoise = 3;
  constexpr int kEdge = 17;
  int sum = 0;
  for (const int value : detail) sum += value >= kNoise && value <= kEdge ? value - kNoise : 0;
  return sum;
}

// The texture is 150 (mean detail - 0.73); levels 50..150 stand for textures 50..200.
uint8_t LevelForDetail(int sum, int area) {
  const int texture = (sum - area * 73 / 100) * 150 / area;
  return static_cast<uint8_t>(50 + (std::clamp(texture, 50, 200) - 50) * 100 / 150);
}

}  // namespace

Status SmoothingLevelForTexture(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                                uint8_t& level) {
  if (!IsRectInside(face.rect, SizeOf(image))) return Status::kBadArgument;
  const Rect region = MiddleOfFace(face.rect, image);
  if (IsEmpty(region)) return Status::kBadArgument;

  GrayImage detail;
  MIREL_TRY(SampleLuma(heap, image, region, detail));
  MIREL_TRY(KeepFineDetail(heap, detail));
  for (const Rect& eye : {face.firstEyeBox, face.secondEyeBox}) {
    ClearEye(eye, region, image.format, detail);
  }
  level = LevelForDetail(SumOfSkinDetail(detail.samples()), static_cast<int>(Area(detail.size())));
  return Status::kOk;
}

}  // namespace mirel
