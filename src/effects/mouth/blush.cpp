#include "effects/mouth/blush.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "effects/colour_blend.h"
#include "effects/regions.h"
#include "effects/skin/face_regions.h"
#include "effects/skin/skin_likelihood.h"
#include "image/box_filter.h"
#include "image/face_geometry.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

// The mask is reduced by the power of two that brings it nearest to this.
constexpr int kMaskSide = 640;

// The highest level gives two thirds of the colour.
constexpr int kOpaqueBlushLevel = 380;
constexpr uint8_t kMinBlushLuma = 50;

constexpr int kSofteningPasses = 4;

// The cheeks of one face in the mask, and the part of the image in which they are blended.
struct BlushRegion {
  std::array<Rect, 2> cheeks = {};
  bool painted = false;
  Rect rect = {};
  bool active = false;
};

int MaskScale(Size image) {
  return NearestPowerOfTwo(
      RoundShiftUp<10>(RatioQ10(std::max(image.width, image.height), kMaskSide)));
}

Size ReducedSize(const EngineImage& image, int scale) {
  return SizeOf(AlignRectToChroma({0, 0, image.width / scale, image.height / scale}, image.format));
}

bool TakesBlush(const FaceEntry& face, Size workSize) {
  return face.valid && HasEyeBoxes(face) &&
         CheckRectInImage(face.rect, face.firstEyeBox, face.secondEyeBox, workSize);
}

// For a face that is `faceWidth` wide in the mask.
std::array<Rect, 2> CheeksInMask(const FaceCacheRecord& record, int faceWidth) {
  const int ratio = record.blushFaceWidth == 0 ? 0 : RatioQ10(faceWidth, record.blushFaceWidth);
  // An imported record may hold anything.
  const auto scale = [ratio](int value) {
    return std::clamp(ScaleQ10(value, ratio), -kMaxImageSide, kMaxImageSide);
  };
  const auto scaleBox = [&](const Rect& box) {
    return Rect{scale(box.x), scale(box.y), scale(box.width), scale(box.height)};
  };
  return {scaleBox(record.firstCheek), scaleBox(record.secondCheek)};
}

// Starts a region for each face that has a record. Returns the longest side of a painted cheek.
int CollectCheeks(const Beautifier& beautifier, int scale, std::span<BlushRegion> regions) {
  int cheekSide = 0;
  auto region = regions.begin();
  for (const FaceEntry& face : beautifier.faceEntries) {
    const FaceCacheRecord* record = beautifier.RecordOf(face);
    if (record == nullptr || !TakesBlush(face, beautifier.workSize)) continue;
    const auto cheeks = CheeksInMask(*record, beautifier.WorkToImage(face.rect).width / scale);
    *region++ = {.cheeks = cheeks, .painted = record->blushDone, .active = true};
    if (!record->blushDone) continue;
    for (const Rect& cheek : cheeks) cheekSide = std::max({cheekSide, cheek.width, cheek.height});
  }
  return cheekSide;
}

// Gives each region half a cheek of margin round its two cheeks, and merges those that touch.
void BuildBlushRegions(const EngineImage& image, Size mask, int cheekSide,
                       std::span<BlushRegion> regions) {
  for (BlushRegion& region : regions) {
    const Rect both = Union(region.cheeks[0], region.cheeks[1]);
    const Rect grown = {both.x - cheekSide / 2, both.y - cheekSide / 2, both.width + cheekSide,
                        both.height + cheekSide};
    const Rect inImage = ScaleRectQ10(grown, ScaleBetween(mask, SizeOf(image)));
    region.rect = AlignRectToChroma(ClipRectToImage(inImage, SizeOf(image)), image.format);
  }
  MergeTouchingRegions(regions);
}

// How much each part of the image looks like the skin of the largest face.
Status BuildSkinMask(const Beautifier& beautifier, Size size, GrayImage& skin) {
  Image reduced;
  MIREL_TRY(ResizeImage(*beautifier.heap, beautifier.image, size, reduced));
  skin = GrayImage::Zeroed(*beautifier.heap, size);
  if (!skin) return Status::kOutOfMemory;

  const FaceEntry& largest = *std::ranges::max_element(
      beautifier.faceEntries, {},
      [](const FaceEntry& face) { return face.valid ? Area(face.rect) : -1; });
  FaceColourModel model;
  return BuildSkinColourMask(reduced, largest.rect, beautifier.workSize, skin, model);
}

// Returns the box round what it painted, if anything.
std::optional<Rect> PaintCheeks(GrayView mask, std::span<const BlushRegion> regions) {
  std::optional<Rect> painted;
  for (const BlushRegion& region : regions) {
    if (!region.painted) continue;
    for (const Rect& cheek : region.cheeks) {
      const Rect box = ClipRectToImage(cheek, mask.size());
      FillRect(mask, box, 255);
      painted = Union(painted.value_or(box), box);
    }
  }
  return painted;
}

// Blurs the mask and brings it back to 0..255. It is 0 outside `extent`, which grows with the blur.
Status Soften(Heap& heap, GrayView mask, int window, Rect& extent) {
  // One more than the blur reaches, so that the range includes the 0 outside.
  const int reach = kSofteningPasses * (window / 2) + 1;
  extent = Intersect(RectFromEdges(extent.x - reach, extent.y - reach, Right(extent) + reach,
                                   Bottom(extent) + reach),
                     mask.bounds());
  MIREL_TRY(RepeatBoxFilter(heap, mask, extent, window, kSofteningPasses));
  StretchGrayPlane(mask.crop(extent), 255);
  return Status::kOk;
}

// mask = mask * skin / 256. A sample of `skin` covers a block of the mask.
void LimitToSkin(GrayView mask, const Rect& extent, ConstGrayView skin) {
  const Size block = {mask.width / skin.width, mask.height / skin.height};
  for (int y = extent.y; y < Bottom(extent); ++y) {
    for (int x = extent.x; x < Right(extent); ++x) {
      uint8_t& value = mask.at(x, y);
      value = static_cast<uint8_t>((value * skin.clamped(x / block.width, y / block.height)) >> 8);
    }
  }
}

Status DrawBlushMask(Heap& heap, std::span<const BlushRegion> regions, int cheekSide,
                     ConstGrayView skin, GrayView mask) {
  std::optional<Rect> extent = PaintCheeks(mask, regions);
  if (!extent) return Status::kOk;
  MIREL_TRY(Soften(heap, mask, std::max(5, 10 * cheekSide / 22), *extent));
  LimitToSkin(mask, *extent, skin);
  return Soften(heap, mask, std::max(3, cheekSide / 9), *extent);
}

Status BlendRegions(const Beautifier& beautifier, std::span<const BlushRegion> regions,
                    ConstGrayView mask) {
  Yuv colour = beautifier.blushYuv;
  colour.y = std::max(colour.y, kMinBlushLuma);
  const YuvLuts luts = BuildTintLuts(BlendWeight(beautifier.blushLevel, kOpaqueBlushLevel), colour);
  for (const BlushRegion& region : regions) {
    if (!region.active || IsEmpty(region.rect)) continue;
    MIREL_TRY(BlendColourUnderMask(beautifier.image, region.rect, luts, mask));
  }
  return Status::kOk;
}

}  // namespace

Status ApplyBlush(const Beautifier& beautifier) {
  const auto takesBlush = [&](const FaceEntry& face) {
    return TakesBlush(face, beautifier.workSize);
  };
  if (beautifier.blushLevel == 0 || std::ranges::none_of(beautifier.faceEntries, takesBlush)) {
    return Status::kNotApplicable;
  }
  Heap& heap = *beautifier.heap;
  const EngineImage& image = beautifier.image;
  const int scale = MaskScale(SizeOf(image));
  GrayImage skin;
  MIREL_TRY(BuildSkinMask(beautifier, ReducedSize(image, 2 * scale), skin));

  const GrayImage mask = GrayImage::Zeroed(heap, ReducedSize(image, scale));
  const auto regions = HeapArray<BlushRegion>::Zeroed(heap, beautifier.faceEntries.size());
  if (!mask || !regions) return Status::kOutOfMemory;

  const int cheekSide = CollectCheeks(beautifier, scale, regions.span());
  MIREL_TRY(DrawBlushMask(heap, regions.span(), cheekSide, skin, mask));
  BuildBlushRegions(image, mask.size(), cheekSide, regions.span());
  return BlendRegions(beautifier, regions.span(), mask);
}

}  // namespace mirel
