// Eye circles: lifts the coarse shading below each eye and keeps the fine detail.
#include <algorithm>
#include <cstdlib>

#include "base/trig.h"
#include "effects/eyes/eye_effects.h"
#include "image/box_filter.h"
#include "image/face_geometry.h"
#include "image/resize.h"
#include "image/resource_table.h"
#include "image/rotated_patch.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr int kBlurPasses = 4;
constexpr int kMinBlurWindow = 3;
constexpr int kCoarseWindowsPerRegion = 9;
constexpr int kFineWindowsPerRegion = 80;

// Tones up to 1.177 times the region's mean are lifted.
constexpr int kCeilingOverMeanQ16 = 77143;

// Over every second pixel of every second row of the area; -1 when it has none.
int MeanOver(ConstGrayView luma, ConstGrayView area) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int y = 0; y < area.height; y += 2) {
    for (int x = 0; x < area.width; x += 2) {
      if (area.at(x, y) == 0) continue;
      sum += luma.at(x, y);
      ++count;
    }
  }
  return count == 0 ? -1 : static_cast<int>(sum / count);
}

// The polyline that takes half the ceiling to three quarters of it, and leaves 0 and everything
// from the ceiling up alone.
ToneLut LiftingCurve(int ceiling) {
  ToneLut curve = kIdentityLut;
  if (ceiling <= 1) return curve;
  const auto drawLine = [&](Point from, Point to) {
    for (int x = from.x; x <= to.x; ++x) {
      curve[x] = from.y + (x - from.x) * (to.y - from.y) / (to.x - from.x);
    }
  };
  const Point knee = {ceiling / 2, 3 * ceiling / 4};
  drawLine({0, 0}, knee);
  drawLine(knee, {ceiling, ceiling});
  return curve;
}

// Lightens a region inside the image. `area`, of the region's size, says where its brightness is
// measured; `bowl` is stretched over it and weights the change.
Status CorrectEyeCircleRegion(const Beautifier& beautifier, const Rect& region, ConstGrayView area,
                              ConstGrayView bowl) {
  Heap& heap = *beautifier.heap;
  const auto blur = [&](int windowsPerRegion, GrayImage& blurred) {
    const int window = std::max(region.width / windowsPerRegion, kMinBlurWindow);
    return BlurredLuma(heap, beautifier.image, region, window, kBlurPasses, blurred);
  };
  GrayImage coarse;
  GrayImage fine;
  MIREL_TRY(blur(kCoarseWindowsPerRegion, coarse));
  MIREL_TRY(blur(kFineWindowsPerRegion, fine));
  const auto weights = GrayImage::Allocate(heap, SizeOf(region));
  if (!weights) return Status::kOutOfMemory;
  ResizePlane(bowl, weights);

  const int mean = MeanOver(coarse, area);
  if (mean < 0) return Status::kOk;
  const ToneLut lift = LiftingCurve(std::min((mean * kCeilingOverMeanQ16) >> 16, 255));
  const int strength = beautifier.eyeCirclesLevel * kOneQ16 / 255;

  WithLuma(beautifier.image, region, [&](auto luma) {
    for (int y = 0; y < region.height; ++y) {
      for (int x = 0; x < region.width; ++x) {
        const int value = luma.at(x, y);
        const int target = ClampToByte(lift[coarse.at(x, y)] + value - fine.at(x, y));
        const int gain = (target - value) * ((weights.at(x, y) * strength) >> 16);
        // value + gain / 255, where 257 / 65536 is just short of 1 / 255.
        if (gain > 0) luma.at(x, y) = ((255 * value + gain) * 257) >> 16;
      }
    }
  });
  return Status::kOk;
}

// The same share of `plane` that `part` is of a rectangle of size `whole`.
Rect ProportionalPart(const Rect& part, Size whole, Size plane) {
  return ClipRectToImage(ScaleRectQ10(part, ScaleBetween(whole, plane)), plane);
}

// `bowl` is turned by the roll already.
Status CorrectEye(const Beautifier& beautifier, const Rect& eye, int roll, ConstGrayView bowl) {
  // Half as wide again as the eye box, from three quarters down it.
  const Rect upright = {eye.x - eye.width / 4, Bottom(eye) - eye.height / 4,
                        (eye.width + eye.width / 2) & ~1, (eye.height - eye.height / 4) & ~1};
  if (IsEmpty(upright)) return Status::kOk;

  GrayImage area = GrayImage::Filled(*beautifier.heap, SizeOf(upright), 255);
  if (!area) return Status::kOutOfMemory;
  MIREL_TRY(RotateMask(*beautifier.heap, area, -roll, area));

  const Size size = {area.width & ~1, area.height & ~1};
  const Point centre = RotatePoint(Centre(upright), Centre(eye), -roll);
  const Point origin = {(centre.x - size.width / 2) & ~1, (centre.y - size.height / 2) & ~1};
  const Rect region = Intersect(Translate(Bounds(size), origin), Bounds(beautifier.image));
  if (IsEmpty(region)) return Status::kOk;

  const Rect visible = Translate(region, Point{} - origin);
  const Rect ofBowl =
      visible == Bounds(size) ? bowl.bounds() : ProportionalPart(visible, size, bowl.size());
  if (IsEmpty(ofBowl)) return Status::kOk;
  return CorrectEyeCircleRegion(beautifier, region, area.crop(visible), bowl.crop(ofBowl));
}

}  // namespace

Status ApplyEyeCircles(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  DecodedTemplate bowl;
  MIREL_TRY(DecodeResource(*beautifier.heap, kResourceTable[kEyeCirclesTemplate], bowl));

  for (const BeautifierFace& given : beautifier.inputFaces) {
    if (!HasEyeBoxes(given)) continue;
    const BeautifierFace face = ScaleBeautifierFace(given, beautifier.inputToImage);
    const int roll =
        EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, NormalizeDegrees(face.angle)).angle;
    GrayImage turnedBowl;
    MIREL_TRY(RotateMask(*beautifier.heap, bowl.mask, -roll, turnedBowl));
    MIREL_TRY(CorrectEye(beautifier, face.firstEyeBox, roll, turnedBowl));
    MIREL_TRY(CorrectEye(beautifier, face.secondEyeBox, roll, turnedBowl));
  }
  return Status::kOk;
}

}  // namespace mirel
