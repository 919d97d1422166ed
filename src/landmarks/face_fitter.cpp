/*
 * Takes one face from its starting shape to a finished fit. Fit lets Begin choose between a fresh
 * start and last frame's shape, Locate run stage 1, RunStage add the later stages and Measure
 * derive parameters and poses. They share the TrackingBlock in face.fit, which is sure to exist
 * only once Begin has run. The score kept there decides how the next frame begins.
 */
#include "landmarks/face_fitter.h"

#include <cstdlib>

#include "landmarks/init_shape.h"
#include "landmarks/patch.h"
#include "landmarks/refinement.h"
#include "landmarks/shape_model.h"
#include "landmarks/stabiliser.h"
#include "landmarks/stage1.h"

namespace mirel::landmarks {
namespace {

constexpr int kFreshPasses = 2;

// A tracked face with a score above the first, up to the second, gets one pass of stage 1.
constexpr int32_t kFairScore = 900;
// With eyes given, a score of 900 skips stage 1 and 950 gets one pass. Without eyes, Locate adds
// one more pass.
constexpr int32_t kDoubtfulScore = 1000;

Point EyePixel(const Shape& shape, PointGroup eye) { return RoundToPixel(Centroid(eye.In(shape))); }

// Moves an eye and its brow so that its centre lands on each coordinate that is given.
void SnapEye(Point given, PointGroup eye, PointGroup brow, Shape& shape) {
  const Point centre = Centroid(eye.In(shape));
  const int64_t dx = given.x != 0 ? (int64_t{given.x} << 10) - centre.x : 0;
  const int64_t dy = given.y != 0 ? (int64_t{given.y} << 10) - centre.y : 0;
  Translate(eye.In(shape), dx, dy);
  Translate(brow.In(shape), dx, dy);
}

// Whole degrees.
int32_t ReadOutPose(Table weights, Table coefficients) {
  int64_t sum = 0;
  for (size_t k = 0; k < coefficients.size(); ++k) {
    // A weight of 65536 and a coefficient of 3072 add 196608, which the last shift turns into 3
    // degrees. It rounds down, so a small negative sum gives -1.
    sum += (int64_t{weights[k]} * coefficients[k]) >> 10;
  }
  return static_cast<int32_t>(sum >> 16);
}

}  // namespace

Status FaceFitter::RunStage(Face& face, int level, int iteration) const {
  TrackingBlock& fit = *face.fit;
  auto mapped = MapShapeToPatch(face, model_.frame(level));
  if (!mapped) return kFaceTooSmall;
  GrayImage patch;
  MIREL_TRY(WarpFacePatch(heap_, image_, mapped->transform, patch));

  if (level == 1) {
    RegressStage1(face, model_.stage1, patch, mapped->shape, iteration, options_.tracking);
  } else {
    // Measure left these parameters in the last frame. After a fresh start they are zeros, because
    // InitShape replaces the whole block.
    const Table previous = level == 2 && options_.tracking ? fit.stage2Coefficients : Table{};
    MIREL_TRY(RefineShape(heap_, PlanOfStage(level), model_.refinement(level), patch, previous,
                          mapped->shape));
  }
  for (int i = 0; i < kPointCount; ++i) {
    fit.shape[i] = MapPointToImage(mapped->shape[i], mapped->transform);
  }
  return Status::kOk;
}

FaceFitter::Start FaceFitter::Begin(Face& face) const {
  // 0 also stands for no tracking, no earlier fit, a reset block or a failed stage 1.
  const int32_t score = options_.tracking && face.fit ? face.fit->score : 0;
  if (score == 0 || score > kLostScore) {
    InitShape(face, model_.stage1.meanShape, options_.eyeSnap);
    return {kFreshPasses, true};
  }
  Start start = {score > kFairScore && score <= kDoubtfulScore ? 1 : 0, false};
  const bool shifted = HasEyes(face.record) && FollowEyes(face);
  // Copied now, because the stages overwrite the shape. After a jump nothing is kept to steady
  // against.
  if (!shifted && face.fit->shape[0].x > 0) start.previous = face.fit->shape;
  return start;
}

// Moves the kept shape after the given eyes when they have gone far; says whether it did.
bool FaceFitter::FollowEyes(Face& face) const {
  Shape& shape = face.fit->shape;
  const Point move = Midpoint(face.record.firstEye - EyePixel(shape, kFirstEye),
                              face.record.secondEye - EyePixel(shape, kSecondEye));
  const auto exceeds = [](int64_t distance, int parts, int side) {
    return std::abs(distance) * parts / side > 10;
  };
  // In an image of 1024 x 1024, x alone must be off by 11 pixels or y alone by 22; together, 6 and
  // 11 are enough.
  const bool both = exceeds(move.x, 2048, image_.width) && exceeds(move.y, 1024, image_.height);
  const bool across = both || exceeds(move.x, 1024, image_.width);
  const bool down = both || (!across && exceeds(move.y, 512, image_.height));
  Translate(shape, across ? int64_t{move.x} << 10 : 0, down ? int64_t{move.y} << 10 : 0);
  return across || down;
}

// All of stage 1. `known` says that the face was tracked before this frame.
Status FaceFitter::Locate(Face& face, const Start& start, bool known) const {
  const bool boxOnly = !HasEyes(face.record);
  for (int iteration = 0; iteration < start.passes + boxOnly; ++iteration) {
    if (const Status status = RunStage(face, 1, iteration); status != Status::kOk) {
      // Makes a tracked face start afresh in the next frame.
      face.fit->score = 0;
      return status;
    }
  }
  const int32_t score = face.fit->score;
  // A start from the box is rough, so the eyes found from it serve as a second start. Without
  // tracking, a score up to 800 spares that.
  if (!boxOnly || !start.fresh || (score <= kGoodScore && !options_.tracking)) return Status::kOk;
  return RestartFromFittedEyes(face, !known || score <= kFairScore);
}

Status FaceFitter::RestartFromFittedEyes(Face& face, bool withMouth) const {
  const Shape& shape = face.fit->shape;
  // Eyes and mouth must be read before InitShape, which replaces the block that `shape` refers to.
  face.record.firstEye = EyePixel(shape, kFirstEye);
  face.record.secondEye = EyePixel(shape, kSecondEye);
  if (withMouth) {
    const Point mouth = Centroid(kOuterLips.In(shape));
    face.record.mouth = {mouth.x / kOneQ10, mouth.y / kOneQ10};
  }
  if (!InitShape(face, model_.stage1.meanShape, true)) return kFaceTooSmall;
  return RunStage(face, 1);
}

// The shape parameters of the result, and the poses that they tell.
void FaceFitter::Measure(Face& face) const {
  TrackingBlock& fit = *face.fit;
  const auto inFrameOf = [&](int level) -> std::optional<PatchShape> {
    if (level > options_.level || (level != 2 && !options_.tracking)) return std::nullopt;
    return MapShapeToPatch(face, model_.frame(level));
  };
  // A level that is skipped or too small must leave zeros, not the last frame's values.
  fit.stage1Coefficients = {};
  fit.stage2Coefficients = {};
  fit.stage3Coefficients = {};
  if (const auto mapped = inFrameOf(1)) {
    ProjectShape(model_.stage1.shapeModel, SummariseShape(mapped->shape), fit.stage1Coefficients);
  }
  if (const auto mapped = inFrameOf(2)) {
    ProjectShape(model_.stage2.shapeModel, mapped->shape, fit.stage2Coefficients);
  }
  if (const auto mapped = inFrameOf(3)) {
    ProjectShape(model_.stage3.shapeModel, mapped->shape, fit.stage3Coefficients);
  }
  fit.poseA = ReadOutPose(model_.poseWeightsA, fit.stage2Coefficients);
  fit.poseB = ReadOutPose(model_.poseWeightsB, fit.stage2Coefficients);
}

Status FaceFitter::Fit(Face& face) const {
  // Must be read before Begin, which gives every new face a block.
  const bool known = options_.tracking && face.fit;
  const Start start = Begin(face);
  face.status = FitStatus::kPartial;

  Status status = Locate(face, start, known);
  // Only a failure in stage 1 counts as unreliable; a later stage that finds the face too small
  // leaves kPartial.
  if (status == kFaceTooSmall) face.status = FitStatus::kUnreliable;
  for (int level = 2; level <= options_.level && status == Status::kOk; ++level) {
    status = RunStage(face, level);
  }
  if (status == Status::kOutOfMemory) return status;

  if (status == Status::kOk) {
    face.status = FitStatus::kComplete;
    if (options_.eyeSnap) {
      SnapEye(face.record.firstEye, kFirstEye, kFirstBrow, face.fit->shape);
      SnapEye(face.record.secondEye, kSecondEye, kSecondBrow, face.fit->shape);
    }
  }
  if (start.previous) StabiliseTrackedShape(*face.fit, *start.previous, image_.width);
  // Comes last, so that the parameters describe the shape after snapping and steadying.
  Measure(face);
  return Status::kOk;
}

}  // namespace mirel::landmarks
