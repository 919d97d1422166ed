#include "effects/mouth/lips.h"

#include <algorithm>

#include "effects/colour_blend.h"
#include "effects/face_results.h"
#include "effects/mouth/lip_mask.h"
#include "image/box_filter.h"
#include "image/resize.h"
#include "image/tone.h"

namespace mirel {
namespace {

// Above 255, so that even the highest level leaves some of the lips' own colour.
constexpr int kOpaqueLipLevel = 280;

// By type: how many blur windows fit along the lip region.
constexpr int kSharpeningWindowsPerRegion[] = {96, 48, 32};
constexpr int kSharpeningBlurPasses = 4;

// The gain on detail is contrast / (2 * contrast - 255): from 1.28 to 3.47.
constexpr int SharpeningContrast(int level) { return 209 - 60 * level / 255; }

bool HasLips(const FaceEntry& face) {
  return face.valid && face.landmarksPlausible && HasLandmarks(face);
}

bool HasLipsAndEyes(const FaceEntry& face) { return HasLips(face) && HasEyeBoxes(face); }

// Calls apply(points) for the faces that qualify; `result` is what it gives when none does.
template <typename Apply>
Status ForEachMouth(const Beautifier& beautifier, bool (*qualifies)(const FaceEntry&),
                    Status result, Apply apply) {
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (qualifies(face)) result = CombineFaceResults(result, apply(face.points));
  }
  return result;
}

Status PaintLips(const Beautifier& beautifier, bool (*qualifies)(const FaceEntry&),
                 decltype(BuildLipMask)* buildMask, int level, Yuv colour) {
  const YuvLuts luts = BuildTintLuts(BlendWeight(level, kOpaqueLipLevel), colour);
  const Size size = beautifier.imageSize();
  return ForEachMouth(beautifier, qualifies, Status::kNotApplicable, [&](const Point* points) {
    GrayImage mask;
    MIREL_TRY(buildMask(*beautifier.heap, points, size, mask));
    const Rect region = PadForBlend(LipRegion(points, size), beautifier.image.format);
    return BlendColourUnderMask(beautifier.image, region, luts, mask);
  });
}

Status SharpenLips(const Beautifier& beautifier, const Point* points) {
  Heap& heap = *beautifier.heap;
  const EngineImage& image = beautifier.image;
  GrayImage mask;
  MIREL_TRY(BuildLipMask(heap, points, SizeOf(image), mask));
  if (IsEmpty(mask.size())) return Status::kBadArgument;

  const Rect region = LipRegion(points, SizeOf(image));
  const auto reduce = [scale = image.width / mask.width](int value) {
    return (value / scale) & ~1;
  };
  const Rect inMask = {reduce(region.x), reduce(region.y), reduce(region.width),
                       reduce(region.height)};
  if (!IsRectInside(inMask, mask.size())) return Status::kBadArgument;

  const GrayImage localMean = GrayImage::Allocate(heap, SizeOf(region));
  if (!localMean) return Status::kOutOfMemory;
  ExtractChannelDecimated(image, Component::kY, region, localMean);
  const int type = std::clamp(beautifier.lipsharpeningType, 1, 3);
  const int window = std::max(region.width, region.height) / kSharpeningWindowsPerRegion[type - 1];
  MIREL_TRY(RepeatBoxFilter(heap, localMean, window, kSharpeningBlurPasses));

  return ApplyMaskedToneLut(image, localMean, region, YuvLuts{}, mask.crop(inMask),
                            SharpeningContrast(beautifier.lipsharpeningLevel));
}

}  // namespace

Status ApplyLipstick(const Beautifier& beautifier) {
  return PaintLips(beautifier, HasLipsAndEyes, BuildLipMask, beautifier.lipstickLevel,
                   beautifier.lipstickYuv);
}

Status ApplyLipliner(const Beautifier& beautifier) {
  return PaintLips(beautifier, HasLips, BuildLipLineMask, beautifier.liplinerLevel,
                   beautifier.liplinerYuv);
}

Status ApplyLipSharpening(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  return ForEachMouth(beautifier, HasLipsAndEyes, Status::kOk,
                      [&](const Point* points) { return SharpenLips(beautifier, points); });
}

}  // namespace mirel
