// Eyes enhancement: local contrast and gentle tone curves under a soft mask of the eye box.
#include <algorithm>

#include "effects/eyes/eye_effects.h"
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

// Lifts the middle tones by up to 13.
constexpr ToneLut kBrighteningCurve = {
    0,   1,   2,   3,   5,   6,   7,   8,   9,   10,  12,  13,  14,  15,  16,  17,  18,  20,  21,
    22,  23,  24,  25,  26,  28,  29,  30,  31,  32,  33,  34,  36,  37,  38,  39,  40,  41,  42,
    44,  45,  46,  47,  48,  49,  50,  52,  53,  54,  55,  56,  57,  58,  60,  61,  62,  63,  64,
    65,  66,  67,  68,  70,  71,  72,  73,  74,  75,  76,  77,  79,  80,  81,  82,  83,  84,  85,
    86,  87,  88,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 103, 104, 105, 106,
    107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 120, 121, 122, 123, 124, 125, 126,
    127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145,
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 161, 162, 163,
    164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 176, 177, 178, 179, 180, 181,
    182, 183, 184, 185, 186, 187, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 196, 197, 198,
    199, 200, 201, 202, 203, 204, 204, 205, 206, 207, 208, 209, 210, 211, 211, 212, 213, 214, 215,
    216, 217, 217, 218, 219, 220, 221, 222, 223, 224, 224, 225, 226, 227, 228, 229, 230, 230, 231,
    232, 233, 234, 235, 235, 236, 237, 238, 239, 240, 241, 241, 242, 243, 244, 245, 246, 247, 247,
    248, 249, 250, 251, 252, 252, 253, 254, 255,
};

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
