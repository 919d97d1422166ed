// Eyes enhancement: local contrast and gentle tone curves under a soft mask of the eye box.
#include <algorithm>

#include "effects/eyes/eye_effects.h"
#include "effects/tone_curves.h"
#include "image/box_filter.h"
#include "image/mask.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr int kBlurPasses = 4;

constexpr ToneLut SaturationCurve(int numerator, int denominator) {
  ToneLut curve{};
  for (int i = 0; i < 256; ++i) curve[i] = ClampToByte(128 + (i - 128) * numerator / denominator);
  return curve;
}

// Lifts the middle tones by up to 13, at 107. The spline gives the curve's defined values exactly,
// which the digest checks.
constexpr ToneLut kBrighteningCurve = NaturalCurve({{0, 0}, {128, 141}, {255, 255}});
static_assert(CurveDigest(kBrighteningCurve) == 0x0e7ca0624b168722);

constexpr YuvLuts kEyesEnhancementCurves = {kBrighteningCurve, SaturationCurve(6, 5),
                                            SaturationCurve(5, 4)};

// The identity, moved toward the curve by level / 256.
ToneLut AtLevel(const ToneLut& curve, int level) {
  ToneLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = i + (((curve[i] - i) * level) >> 8);
  return lut;
}

// The power of two by which the mask is smaller than its region: about that of the work size.
int MaskReduction(Size image, Size work) {
  const int ratioQ8 = std::max(image.width, image.height) * 256 / std::max(work.width, work.height);
  return NearestPowerOfTwo(RoundShift<8>(ratioQ8));
}

// One direction of the mask, in its own pixels.
struct MaskAxis {
  int length;
  int boxLength;  // Of the eye box.
  int coreStart;  // The eye box with half as much margin again, where the mask is full.
  int coreLength;
};

MaskAxis LayOutAxis(int regionStart, int regionLength, int margin, int imageLength, int reduction) {
  const int scale = kOneQ10 / reduction;
  const int length = ScaleQ10(regionLength, scale) & ~1;
  const int before = margin / reduction;
  const int roomInImage = imageLength / reduction - ScaleQ10(regionStart, scale) - before;
  const int boxLength = std::min(length - 2 * before, roomInImage);
  const int after = length - before - boxLength;
  return {length, boxLength, 3 * before / 2, length - 3 * before / 2 - 3 * after / 2};
}

Status BuildEyeMask(const Beautifier& beautifier, const Rect& region, int margin, GrayImage& mask) {
  const Size image = beautifier.imageSize();
  const int reduction = MaskReduction(image, beautifier.workSize);
  const MaskAxis x = LayOutAxis(region.x, region.width, margin, image.width, reduction);
  const MaskAxis y = LayOutAxis(region.y, region.height, margin, image.height, reduction);
  if (x.length <= 0 || y.length <= 0) return Status::kBadArgument;
  const Rect core = {x.coreStart, y.coreStart, x.coreLength, y.coreLength};
  if (IsEmpty(core)) return Status::kNotApplicable;

  mask = GrayImage::Zeroed(*beautifier.heap, {x.length, y.length});
  if (!mask) return Status::kOutOfMemory;
  FillRect(mask, core, 255);
  const int window = (std::max(x.boxLength, y.boxLength) / 4) | 1;
  return RepeatBoxFilter(*beautifier.heap, mask, window, kBlurPasses);
}

// For ApplyMaskedToneLut, in 149..299. A higher level and an eye that is smaller in the picture
// give a lower value, which is more contrast.
int ContrastOf(int level, const Rect& region, Size image) {
  return 219 - 70 * level / 255 + 80 * region.width / std::max(image.width, image.height);
}

}  // namespace

Status ApplyEyesEnhancement(const Beautifier& beautifier, const Rect& eyeBox) {
  if (!IsRectInside(eyeBox, beautifier.workSize)) return Status::kNotApplicable;
  const Size image = beautifier.imageSize();
  const Rect eye = beautifier.WorkToImage(eyeBox);
  const int side = std::max(eye.width, eye.height);
  const int margin = std::max(RoundShiftUp<2>(side), 4);
  Rect region = ClipRectToImage(
      {eye.x - margin, eye.y - margin, eye.width + 2 * margin, eye.height + 2 * margin}, image);
  region.width &= ~1;
  region.height &= ~1;

  GrayImage mask;
  MIREL_TRY(BuildEyeMask(beautifier, region, margin, mask));
  GrayImage localMean;
  MIREL_TRY(BlurredLuma(*beautifier.heap, beautifier.image, region, std::max(side / 12, 4),
                        kBlurPasses, localMean));

  // Only packed images take the colour curves; the others keep their chroma.
  const int level = beautifier.eyesEnhancementLevel;
  const bool packed = IsPacked422(beautifier.image.format);
  const YuvLuts luts = {AtLevel(kEyesEnhancementCurves.y, level),
                        packed ? AtLevel(kEyesEnhancementCurves.u, level) : kIdentityLut,
                        packed ? AtLevel(kEyesEnhancementCurves.v, level) : kIdentityLut};
  return ApplyMaskedToneLut(beautifier.image, localMean, region, luts, mask,
                            ContrastOf(level, region, image));
}

Status RunEyesEnhancementStage(const Beautifier& beautifier) {
  Status status = Status::kNotApplicable;
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (!face.valid || !HasEyeBoxes(face)) continue;
    for (const Rect& eyeBox : {face.firstEyeBox, face.secondEyeBox}) {
      status = ApplyEyesEnhancement(beautifier, eyeBox);
      if (IsError(status)) return status;
    }
  }
  return status;
}

}  // namespace mirel
