#include "landmarks/stabiliser.h"

#include <algorithm>
#include <cstdlib>

#include "base/fine_angle.h"
#include "landmarks/init_shape.h"

namespace mirel::landmarks {
namespace {

constexpr int kNominalWidth = 640;
constexpr int32_t kRealTurn = 127;  // Just under a degree.
constexpr int32_t kTurnedAside = 14;

struct Movement {
  int64_t measure;  // The mean distance in Q10 pixels, times the image's width over 640.
  int directionX;   // 1 or -1 when all points went the same way, else 0.
  int directionY;
};

Movement MovementOf(PointGroup group, const Shape& now, const Shape& before, int imageWidth) {
  int64_t distance = 0;
  Point votes = {0, 0};
  for (int i = group.first; i < group.first + group.count; ++i) {
    const Point move = now[i] - before[i];
    distance += Distance(now[i], before[i]);
    votes = votes + Point{(move.x > 0) - (move.x < 0), (move.y > 0) - (move.y < 0)};
  }
  return {imageWidth * distance / (kNominalWidth * group.count), votes.x / group.count,
          votes.y / group.count};
}

// Measures below `small` are noise and those from `large` on are real; between, direction tells.
struct Thresholds {
  int64_t small;
  int64_t large;
};

// The points of a face that is turned aside are less sure, and so held more firmly.
Thresholds ThresholdsFor(int imageWidth, int32_t yaw) {
  const int64_t large = (imageWidth * 7 / kNominalWidth) << 10;
  const auto [loose, firm] = std::minmax<int64_t>({2 * kOneQ10, large / 4});
  return {std::abs(yaw) < kTurnedAside ? loose : firm, large};
}

struct Axes {
  bool x;
  bool y;
};

// The eyes move together or not at all.
Axes AxesOfRealMovement(const Movement& first, const Movement& second, Thresholds thresholds) {
  if (std::max(first.measure, second.measure) >= thresholds.large) return {true, true};
  if (std::min(first.measure, second.measure) < thresholds.small) return {false, false};
  return {first.directionX * second.directionX > 0, first.directionY * second.directionY > 0};
}

void HoldUnless(Axes moved, PointGroup group, const Shape& previous, Shape& shape) {
  for (int i = group.first; i < group.first + group.count; ++i) {
    if (!moved.x) shape[i].x = previous[i].x;
    if (!moved.y) shape[i].y = previous[i].y;
  }
}

}  // namespace

void StabiliseTrackedShape(TrackingBlock& fit, const Shape& previous, int imageWidth) {
  if (fit.score == 0 || fit.score > kLostScore) {
    fit.shape = previous;
    return;
  }

  const int32_t roll =
      LandmarkAtan2(Centroid(kSecondEye.In(fit.shape)) - Centroid(kFirstEye.In(fit.shape)));
  const int32_t turn = std::abs(roll - fit.roll);
  if (std::min(turn, kFineTurn - turn) >= kRealTurn) {
    fit.roll = roll;
    return;
  }

  const auto movement = [&](PointGroup group) {
    return MovementOf(group, fit.shape, previous, imageWidth);
  };
  const Thresholds thresholds = ThresholdsFor(imageWidth, fit.poseA);
  const Axes head = AxesOfRealMovement(movement(kFirstEye), movement(kSecondEye), thresholds);
  for (const PointGroup group : {kFirstBrow, kSecondBrow, kEyes, kNose, kJaw}) {
    if (movement(group).measure < thresholds.large) HoldUnless(head, group, previous, fit.shape);
  }
  // Lips move on their own, and in no common direction.
  if (movement(kMouth).measure < thresholds.small) HoldUnless(head, kMouth, previous, fit.shape);
}

}  // namespace mirel::landmarks
