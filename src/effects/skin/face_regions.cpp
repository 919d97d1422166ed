/*
 * Turns a face's box, roll and view into the rectangles that the skin effects work on, and
 * prepares small gray planes for them. The rectangles for skin and head start from the face's box
 * and get margins weighted by the sine and cosine of its roll, while the mouth's is placed from
 * the eye boxes. The plane helpers sample one channel of the image, blur it or spread its range.
 * Nothing is kept between calls.
 */
#include "effects/skin/face_regions.h"

#include <cstdlib>

#include "base/trig.h"
#include "image/box_filter.h"
#include "image/face_geometry.h"
#include "image/resize.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr int kEyesToMouthQ10 = 1132;
constexpr int kMouthHeightPercent = 60;

// In hundredths.
struct Direction {
  int cosine;
  int sine;
};

Direction DirectionAt(int index) {
  return {kTrigTable5Percent.cosine[index], kTrigTable5Percent.sine[index]};
}

// Rounded up to five degrees.
Direction DirectionOfRoll(int roll) {
  const int degrees = NormalizeDegrees(roll);
  // Negative angles gain a full turn before the division: 12 gives index 3 (15 degrees), -12 gives
  // 70 (350 degrees). Angles from -4 to -1 give 72, so the table must reach that far.
  return DirectionAt((degrees + (degrees < 0 ? 364 : 4)) / 5);
}

// 1 when the nose points to the left of the face's rectangle, -1 when to its right.
int SideShown(const BeautifierFace& face) {
  const int view = face.view;
  return (view == 45 || view == 90) - (view == -45 || view == -90);
}

}  // namespace

// The margins may be negative, and the result is not clipped to an image. With a height of 130, a
// divisor of 13 and no roll, the box grows by 32 - 10 = 22 above and below, but loses 10 at each
// side.
Rect SkinBoxOf(const BeautifierFace& face, int trimDivisor) {
  const Rect& rect = face.rect;
  const Direction roll = DirectionOfRoll(face.angle);
  const auto margin = [&](int percent) {
    return std::abs(percent * (rect.height / 4) / 100) - rect.height / trimDivisor;
  };
  const int across = margin(roll.sine);
  const int down = margin(roll.cosine);
  return {rect.x - across, rect.y - down, rect.width + 2 * across, rect.height + 2 * down};
}

Rect ExpandFaceRect(const BeautifierFace& face, Size image) {
  return GrowRectEven(SkinBoxOf(face, kExpandedFaceTrim), {}, image);
}

Rect HeadRectOf(const BeautifierFace& face, Size image, ImageFormat format) {
  constexpr int kTinyFaceWidth = 12;
  constexpr int kTinyFaceMargin = 3;
  const Rect& rect = face.rect;
  const Direction roll = DirectionOfRoll(face.angle);
  const int extra = rect.width < kTinyFaceWidth ? kTinyFaceMargin : 0;
  const int across = std::abs(roll.sine * (rect.width / 4) / 100) + extra;
  const int down = std::abs(roll.cosine * (rect.height / 4) / 100) + extra;
  // Moves the box away from the nose, along the face's own horizontal: 10 to the right for an
  // upright face 80 wide that looks left.
  const Point shift = {SideShown(face) * rect.width / 8 * roll.cosine / 100,
                       SideShown(face) * rect.height / 8 * roll.sine / 100};
  return GrowRectForFormat(Translate(rect, shift), {-down, -across, down, across}, image, format);
}

Rect MouthRectFromEyes(const BeautifierFace& face, Size image) {
  const auto [centre, size] = MouthBoxBelowEyes(face.firstEyeBox, face.secondEyeBox, face.angle,
                                                kEyesToMouthQ10, kMouthHeightPercent);
  const Direction roll = DirectionAt(UnrollIndex(face.angle));
  const int cosine = std::abs(roll.cosine);
  const int sine = std::abs(roll.sine);
  // Bounds of the turned mouth box: 40 x 20 becomes 20 x 40 at a quarter turn.
  const int width = (size.width * cosine + size.height * sine) / 100;
  const int height = (size.width * sine + size.height * cosine) / 100;
  const Rect box =
      ClipRectToImage({centre.x - width / 2, centre.y - height / 2, width, height}, image);
  // Rounding down after the clipping keeps the box inside the image.
  return {box.x, box.y, box.width & ~1, box.height & ~1};
}

// Takes single samples without averaging or bounds checks, so the target times `step` must fit the
// image.
void ExtractLumaRegion(const EngineImage& image, int step, GrayView target) {
  const Channel luma = LumaOf(image);
  const ptrdiff_t byteStep = step * luma.step;
  for (int y = 0; y < target.height; ++y) {
    const uint8_t* source = luma.row(y * step);
    uint8_t* row = target.row(y);
    for (int x = 0; x < target.width; ++x) row[x] = source[x * byteStep];
  }
}

// The blur runs after the reduction, so `window` counts samples of `size`, not image pixels.
Status ExtractBlurredChannel(Heap& heap, const EngineImage& image, Component component,
                             const Rect& rect, Size size, int window, GrayImage& blurred) {
  blurred = GrayImage::Allocate(heap, size);
  if (!blurred) return Status::kOutOfMemory;
  ExtractChannelDecimated(image, component, rect, blurred);
  return BoxFilterPlane(heap, blurred, window);
}

void StretchGrayPlane(GrayView plane, int top) {
  uint8_t lowest = 255;
  uint8_t highest = 0;
  for (int y = 0; y < plane.height; ++y) {
    for (const uint8_t value : plane.span(y)) {
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  }
  ToneLut stretched{};
  // Starting above the lowest value leaves that at 0 and avoids a division by zero on a flat
  // plane, which becomes all 0. With values from 50 to 150 and a `top` of 200, 100 becomes 100.
  for (int value = lowest + 1; value <= highest; ++value) {
    stretched[value] = static_cast<uint8_t>((value - lowest) * top / (highest - lowest));
  }
  ApplyToneLut(plane, stretched);
}

}  // namespace mirel
