// What two eye boxes say about a face.
#pragma once

#include <optional>

#include "base/geometry.h"

namespace mirel {

struct EyeLine {
  int angle;  // From the first eye to the second, clockwise, in -180..180; level is 0 or 180.
  int distance;
};

// Between the centres of the boxes. {defaultAngle, 0} when a box has no width or they coincide.
EyeLine EyeDistanceAndRoll(const Rect& first, const Rect& second, int defaultAngle);

// The multiple of 90 degrees that a face's roll is nearest to.
enum class QuarterTurn { kUpright, kClockwise, kCounterClockwise, kUpsideDown };

constexpr QuarterTurn QuarterTurnOf(int roll) {
  if (roll >= -45 && roll <= 45) return QuarterTurn::kUpright;
  if (roll <= -135 || roll >= 135) return QuarterTurn::kUpsideDown;
  return roll > 0 ? QuarterTurn::kClockwise : QuarterTurn::kCounterClockwise;
}

constexpr bool IsSideways(QuarterTurn turn) {
  return turn == QuarterTurn::kClockwise || turn == QuarterTurn::kCounterClockwise;
}

struct MouthBox {
  Point centre;
  Size size;
};

// Like Centre, but the upper left one where an even side has two middle pixels.
constexpr Point MiddlePixel(const Rect& box) {
  return {box.x + (box.width - 1) / 2, box.y + (box.height - 1) / 2};
}

// A box 1.1 eye distances wide, `dropQ10` eye distances from the middle of the eyes on the side
// that the quadrant of the roll says. A roll beyond 180 either way gives the centre (0, 0).
MouthBox MouthBoxBelowEyes(const Rect& firstEye, const Rect& secondEye, int roll, int dropQ10,
                           int heightPercent);

// Where the mouth is expected: 1.115 eye distances below the eyes and 0.7 high. Nothing when one of
// the boxes has no width or no height.
std::optional<MouthBox> FaceBoxFromEyes(const Rect& face, const Rect& firstEye,
                                        const Rect& secondEye, int roll);

// Whether the face lies inside the image, and each eye box is either absent (no width or no
// height) or lies inside the image and at least touches the face. Safe for any values.
bool CheckRectInImage(const Rect& face, const Rect& firstEye, const Rect& secondEye, Size image);

}  // namespace mirel
