#include "landmarks/init_shape.h"

#include <algorithm>

#include "base/fine_angle.h"

namespace mirel::landmarks {
namespace {

constexpr int kBoxFactor = 220;  // A face's box is this many per cent of its eye distance wide.
constexpr int kFirmEyeDistance = 22;

// In model units.
struct ModelShape {
  Shape points;
  int32_t eyeDistance;
  int32_t mouthDistance;
};

struct Placement {
  int32_t roll;
  int64_t scaleX;  // Along the face's own axes: Q10 pixels for 32 model units, times 1024.
  int64_t scaleY;
  int64_t centreX;  // Q10.
  int64_t centreY;
};

// 171 / 1024 stands for a sixth.
Point ModelEyeCentre(std::span<const Point> eye) {
  Point sum = {0, 0};
  for (const Point point : eye) sum = sum + point;
  return {((sum.x >> 4) * 171) >> 6, ((sum.y >> 4) * 171) >> 6};
}

ModelShape BendMeanShape(const MeanShape& model, const Face& face) {
  constexpr int64_t kMaxModelCoordinate = 1 << 20;  // The second hint can be anything.
  const auto bent = [&](int i) {
    const int64_t value = model.points[i] +
                          int64_t{model.poseBasis1[i]} * face.hint1 / MeanShape::kHintsPerBasis +
                          int64_t{model.poseBasis2[i]} * face.hint2 / MeanShape::kHintsPerBasis;
    return static_cast<int32_t>(std::clamp(value, -kMaxModelCoordinate, kMaxModelCoordinate));
  };
  ModelShape shape = {{}, MeanShape::kEyeDistance, MeanShape::kMouthDistance};
  for (int i = 0; i < kPointCount; ++i) shape.points[i] = {bent(2 * i), bent(2 * i + 1)};
  if (!face.HasHints()) return shape;

  constexpr int32_t kShortestDistance = 16;  // What still rounds to a divisor of 1.
  const Point firstEye = ModelEyeCentre(kFirstEye.In(shape.points));
  const Point secondEye = ModelEyeCentre(kSecondEye.In(shape.points));
  const Point mouth = Centroid(kOuterLips.In(shape.points));
  shape.eyeDistance = std::max(Distance(firstEye, secondEye), kShortestDistance);
  shape.mouthDistance = std::max(Distance(Midpoint(firstEye, secondEye), mouth), kShortestDistance);
  return shape;
}

// An unturned face sits a hundredth of its eye-to-mouth distance lower.
int64_t FrontalDrop(const Face& face, int64_t mouthDistance) {
  return face.hint1 == 0 ? 10 * mouthDistance : 0;
}

Placement PlaceByEyes(const Face& face, const ModelShape& model, bool eyeSnap) {
  constexpr int64_t kUsualMouthDistance = 72942;  // Q16 eye distances.
  const LandmarkFaceRecord& record = face.record;
  const Point eyeSum = record.firstEye + record.secondEye;
  const int64_t eyeDistance = Distance(record.firstEye, record.secondEye);
  const int64_t mouthDistance = IsGiven(record.mouth)
                                    ? Distance({eyeSum.x / 2, eyeSum.y / 2}, record.mouth)
                                    : (kUsualMouthDistance * eyeDistance) >> 16;

  // Q10 sizes of the start against the given points; rough ones get a slightly small start.
  const int eyeSize = eyeSnap ? 1018 : 973;
  const int mouthSize = !eyeSnap ? 968 : face.hint1 != 0 ? 990 : 1000;
  const int64_t across = (eyeDistance << 12) * eyeSize / RoundShiftUp<3>(model.eyeDistance);
  const int64_t down = (mouthDistance << 12) * mouthSize / RoundShiftUp<3>(model.mouthDistance);

  // The centre lies halfway from the eyes to the mouth, along the face's own vertical: Q10.
  const int32_t roll = LandmarkAtan2(record.secondEye - record.firstEye);
  const int64_t depth = (mouthDistance << 9) + FrontalDrop(face, mouthDistance);
  return {roll, across, down, (int64_t{eyeSum.x} << 9) + ((FixedSine(-roll) * depth) >> 16),
          (int64_t{eyeSum.y} << 9) + ((FixedCosine(roll) * depth) >> 16)};
}

Placement PlaceByBox(const Face& face, const ModelShape& model) {
  // Q16 eye distances from the eyes to the mouth, and from the box's top to the face's centre.
  constexpr int64_t kTurnedHeight = 73400;
  constexpr int64_t kFrontalHeight = 74056;
  const Rect& box = face.record.box;
  const int64_t width = box.width;
  const int64_t modelWidth = int64_t{kBoxFactor} * RoundShiftUp<5>(model.eyeDistance);
  const int64_t height = face.hint1 != 0 ? kTurnedHeight : kFrontalHeight;
  const int64_t depth = (width * 100 / kBoxFactor * kTurnedHeight) >> 16;
  const int32_t roll = face.record.roll * kFineDegree;
  return {roll < 0 ? roll + kFineTurn : roll, (width * 99800 / modelWidth) << 10,
          (height * (width * 101300 / modelWidth)) >> 6, (box.x + (width >> 1)) << 10,
          ((box.y + depth) << 10) + FrontalDrop(face, depth)};
}

Shape PlaceShape(const Shape& model, const Placement& placement) {
  const int64_t cosine = FixedCosine(placement.roll);
  const int64_t sine = FixedSine(placement.roll);
  Shape shape;
  for (int i = 0; i < kPointCount; ++i) {
    // Scaled along the face's axes, then turned: Q10 pixels times 1024.
    const int64_t across = (model[i].x * placement.scaleX) >> 10;
    const int64_t down = (model[i].y * placement.scaleY) >> 10;
    const int64_t x = RoundShiftUp<11>(cosine * across - sine * down);
    const int64_t y = RoundShiftUp<11>(cosine * down + sine * across);
    shape[i] = BoundedPoint(RoundShift<10>((placement.centreX << 10) + x),
                            RoundShift<10>((placement.centreY << 10) + y));
  }
  shape[kNoseMiddle] = Midpoint(shape[kNoseBridge], shape[kNoseTip]);
  return shape;
}

}  // namespace

int32_t LandmarkAtan2(Point vector) {
  const int32_t angle = FixedAtan2(vector.x, vector.y) % kFineTurn;
  return vector.x == 0 || vector.y == 0 ? angle - angle % kFineQuarterTurn : angle;
}

int32_t RollInDegrees(int32_t roll) {
  const int32_t degrees = roll / kFineDegree;
  return degrees > 180 ? degrees - 360 : degrees;
}

bool InitShape(Face& face, const MeanShape& model, bool eyeSnap) {
  LandmarkFaceRecord& record = face.record;
  const ModelShape bent = BendMeanShape(model, face);
  const Placement placement =
      HasEyes(record) ? PlaceByEyes(face, bent, eyeSnap) : PlaceByBox(face, bent);
  face.fit = {.roll = placement.roll, .shape = PlaceShape(bent.points, placement)};
  if (!HasEyes(record)) return false;

  const int32_t eyeDistance = Distance(record.firstEye, record.secondEye);
  record.roll = RollInDegrees(placement.roll);
  record.box.width = kBoxFactor * eyeDistance / 100;
  return eyeDistance >= kFirmEyeDistance;
}

}  // namespace mirel::landmarks
