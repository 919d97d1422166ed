/*
 * Derives the roll of a face and the expected place of its mouth from two eye boxes, and checks
 * such boxes against the image. FaceBoxFromEyes rejects absent boxes and then leaves the geometry
 * to MouthBoxBelowEyes; the face box has no influence on the result beyond that.
 */
#include "image/face_geometry.h"

#include <cstdlib>

#include "base/trig.h"

namespace mirel {
namespace {

constexpr int kEyesToMouthQ10 = 1142;
constexpr int kMouthHeightPercent = 70;

bool IsAbsent(const Rect& box) { return box.width == 0 || box.height == 0; }

}  // namespace

EyeLine EyeDistanceAndRoll(const Rect& first, const Rect& second, int defaultAngle) {
  if (first.width == 0 || second.width == 0) return {defaultAngle, 0};
  const Point from = Centre(first);
  const Point to = Centre(second);
  return {from == to ? defaultAngle : ComputeSegmentAngle(from, to), Distance(from, to)};
}

MouthBox MouthBoxBelowEyes(const Rect& firstEye, const Rect& secondEye, int roll, int dropQ10,
                           int heightPercent) {
  const Point first = MiddlePixel(firstEye);
  const Point second = MiddlePixel(secondEye);
  const int distance = Distance(first, second);
  const Size size = {11 * distance / 10, heightPercent * distance / 100};
  if (roll < -180 || roll > 180) return {{0, 0}, size};

  // Twice the midpoint of the eyes. The offset is the line between the eyes turned by a right
  // angle, so the y difference moves the centre across and the x difference moves it down. The
  // roll only chooses the signs. Eyes at (100, 100) and (100, 200) with roll 90 and dropQ10 1024
  // give (0, 150).
  const Point sum = first + second;
  const int across = ScaleQ10(std::abs(second.y - first.y), dropQ10);
  const int down = ScaleQ10(std::abs(second.x - first.x), dropQ10);
  const bool upsideDown = roll >= 90 || roll < -90;
  // Halves round up before a subtraction and down before an addition, so mirrored faces are
  // treated alike.
  return {{roll >= 0 ? (sum.x + 1) / 2 - across : sum.x / 2 + across,
           upsideDown ? (sum.y + 1) / 2 - down : sum.y / 2 + down},
          size};
}

std::optional<MouthBox> FaceBoxFromEyes(const Rect& face, const Rect& firstEye,
                                        const Rect& secondEye, int roll) {
  if (IsAbsent(face) || IsAbsent(firstEye) || IsAbsent(secondEye)) return std::nullopt;
  return MouthBoxBelowEyes(firstEye, secondEye, roll, kEyesToMouthQ10, kMouthHeightPercent);
}

bool CheckRectInImage(const Rect& face, const Rect& firstEye, const Rect& secondEye, Size image) {
  const auto isEyeSound = [&](const Rect& eye) {
    // An absent eye passes whatever its position.
    return IsAbsent(eye) || (IsRectInside(eye, image) && Touches(eye, face));
  };
  return ClipRectToImage(face, image) == face && isEyeSound(firstEye) && isEyeSound(secondEye);
}

}  // namespace mirel
