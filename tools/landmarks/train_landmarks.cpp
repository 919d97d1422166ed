// Trains the landmark model on the train split, stage by stage through the library's own warp,
// descriptors and arithmetic: each stage learns from the shapes that the stages before it really
// give, starting from eyes, mouths and boxes as rough as detection's. Writes stage1.inc to
// stage4.inc, and prints what the model reaches on the val faces.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "base/fine_angle.h"
#include "image/image.h"
#include "landmarks/face_fitter.h"
#include "landmarks/init_shape.h"
#include "landmarks/patch.h"
#include "landmarks/point_detector.h"
#include "landmarks/refinement.h"
#include "landmarks/shape_model.h"
#include "landmarks/stage1.h"
#include "support/random.h"
#include "tools/landmarks/detector_boost.h"
#include "tools/landmarks/landmark_faces.h"
#include "tools/landmarks/linear_fits.h"
#include "tools/landmarks/trained_model.h"
#include "tools/landmarks/training_set.h"

namespace mirel::tools {
namespace {

using namespace landmarks;

// The two ridges are kept apart because the increment fit has a far longer input row than the
// per-point fits: kAppearanceLength values against one descriptor. A value of 0 or below makes the
// trainer call ChooseRidge, so 0 can't ask for a fit without a ridge.
struct Options {
  std::string command;  // That the tables name as their maker.
  std::string output;
  AugmentOptions augment;
  double ridge = 0;  // Not positive: chosen for each fit on samples that it holds out.
  double incrementRidge = 0;
  int detectorPool = 600;
  int detectorSamples = 6000;
  int detectorNegatives = 4;
  bool compare = true;
  bool holdOut = false;
};

// A tenth of the train split's people, by name, for choosing the settings.
bool IsHeldOut(const support::LabelledFace& face) {
  // FNV-1a over the bytes of the name, wrapping modulo 2^32. The answer depends on the name alone,
  // so the pictures of one person fall on the same side, and Run, which drops these faces, and
  // Compare, which measures on them, agree without sharing a list. The cast to uint8_t gives the
  // same hash whether char is signed or not.
  uint32_t hash = 2166136261u;
  for (const char c : face.person) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash % 10 == 0;
}

// Used for the parameter limits of stage 1 and of the later stages. The increment limits are
// tighter, at 3 deviations.
constexpr double kLimitSpread = 4;
// Starts at 1, so that the learnt weights can win as they are. ChooseBoldness replaces its best
// only on a strictly lower error, so among equal errors the earliest factor here stays.
constexpr double kBoldness[] = {1, 1.25, 1.5, 2, 2.5, 3};
constexpr int kStartKinds = 3;  // Eyes and mouth, eyes alone, box alone.

// ---- Geometry in doubles, for targets only.

struct Vec {
  double x;
  double y;
};

// Points are in 1/1024 pixel: 1536 is 1.5 pixels.
Vec ToVec(Point p) { return {p.x / 1024.0, p.y / 1024.0}; }

// Where an image point lands in a stage's patch, as MapShapeToPatch puts the shape.
Point IntoPatch(Point point, const PatchTransform& t) {
  // t.scale is image pixels for one patch pixel, in 1/1024. With a scale of 2048, a point 10
  // pixels right of region.x comes to x = 5. The order below matters: shrink, then quarter turns,
  // then the shift, then the fine turn about the patch centre.
  const double scale = t.scale / 1024.0;
  double x = (point.x / 1024.0 - t.region.x) / scale;
  double y = (point.y / 1024.0 - t.region.y) / scale;
  const double last = t.shrunkSide - 1;
  // One quarter turn takes (x, y) to (y, last - x) within the shrunken square. With a shrunken
  // side of 4, last is 3, so the corner (0, 0) goes to (0, 3), and a second turn takes that to (3,
  // 3).
  for (int turn = 0; turn < t.quarterTurns; ++turn) {
    const double oldX = x;
    x = y;
    y = last - oldX;
  }
  const double centre = t.side / 2.0;
  // The shift comes before the turn, so it is turned too. With a = 1024 and b = 0 the point is
  // merely shifted; with a = 0 and b = 1024, (u, v) about the centre becomes (-v, u).
  const double u = x + t.shift.x / 1024.0 - centre;
  const double v = y + t.shift.y / 1024.0 - centre;
  const double a = t.turn.a / 1024.0;
  const double b = t.turn.b / 1024.0;
  return {static_cast<int32_t>(std::lround((centre + a * u - b * v) * 1024)),
          static_cast<int32_t>(std::lround((centre + b * u + a * v) * 1024))};
}

Shape IntoPatch(const Shape& shape, const PatchTransform& t) {
  Shape mapped;
  for (int i = 0; i < kPointCount; ++i) mapped[i] = IntoPatch(shape[i], t);
  return mapped;
}

// x values, then y values, in pixels.
template <typename Points>
Eigen::VectorXd Flatten(const Points& points) {
  // ModelTable keeps this order, and TrainIncrements relies on it when it reads x at k and y at
  // kSummaryCount + k. The mean shape and the reference shapes interleave x and y instead, so
  // their tables can't be mixed with these.
  const int n = static_cast<int>(points.size());
  Eigen::VectorXd v(2 * n);
  for (int i = 0; i < n; ++i) {
    v[i] = points[i].x / 1024.0;
    v[n + i] = points[i].y / 1024.0;
  }
  return v;
}

Eigen::VectorXd Descriptor(const OrientationDescriptor& d) {
  Eigen::VectorXd v(kDescriptorLength);
  for (int i = 0; i < kDescriptorLength; ++i) v[i] = d[i];
  return v;
}

// ---- The mean shape and the patch frames.

// The label upright, its eyes 4728 units apart and its mouth 5197 below their middle, centred
// where shape initialisation puts the centre: half the way and a hundredth further down.
std::array<Vec, kPointCount> Normalised(const Shape& truth) {
  const auto mean = [&](int first, int count) {
    Vec sum = {0, 0};
    for (int i = first; i < first + count; ++i)
      sum = {sum.x + ToVec(truth[i]).x, sum.y + ToVec(truth[i]).y};
    return Vec{sum.x / count, sum.y / count};
  };
  // Points 12 to 17 and 18 to 23 are averaged as the two eyes. Their direction, first to second,
  // is turned onto the positive x axis: a second eye at (3, 4) from the first ends at (5, 0) from
  // it.
  const Vec first = mean(12, 6);
  const Vec second = mean(18, 6);
  const Vec middle = {(first.x + second.x) / 2, (first.y + second.y) / 2};
  const double angle = std::atan2(second.y - first.y, second.x - first.x);
  const double c = std::cos(-angle);
  const double s = std::sin(-angle);
  std::array<Vec, kPointCount> upright;
  for (int i = 0; i < kPointCount; ++i) {
    const Vec p = {ToVec(truth[i]).x - middle.x, ToVec(truth[i]).y - middle.y};
    upright[i] = {c * p.x - s * p.y, s * p.x + c * p.y};
  }
  Vec mouth = {0, 0};
  // The mean of points 32 to 43, measured from the middle of the eyes, which is the origin of the
  // upright points.
  for (int i = 32; i < 44; ++i) mouth = {mouth.x + upright[i].x / 12, mouth.y + upright[i].y / 12};
  // Width and height are scaled separately, x by the eye distance and y by the mouth distance, so
  // both distances must be above zero. Taking off 0.51 of the mouth distance puts the eyes' middle
  // at about -2650 and, for a mouth straight below it, the mouth at about 2547.
  const double eyes = std::hypot(second.x - first.x, second.y - first.y);
  const double down = std::hypot(mouth.x, mouth.y);
  for (Vec& p : upright) {
    p = {p.x * MeanShape::kEyeDistance / eyes,
         p.y * MeanShape::kMouthDistance / down - 0.51 * MeanShape::kMouthDistance};
  }
  return upright;
}

// Each face gives one row of its normalised points, with x and y interleaved. The mean shape is
// the plain average, and the two bases are taken from what the rows leave over it. TrainFrame
// reads the mean, so this runs before any frame is made.
void TrainMeanShape(const std::vector<TrainingFace>& faces, TrainedModel& model) {
  const int n = static_cast<int>(faces.size());
  Samples shapes(n, 2 * kPointCount);
  Eigen::VectorXd yaw(n);
  for (int f = 0; f < n; ++f) {
    const auto upright = Normalised(faces[f].truth);
    for (int i = 0; i < kPointCount; ++i) {
      shapes(f, 2 * i) = upright[i].x;
      shapes(f, 2 * i + 1) = upright[i].y;
    }
    // Yaws beyond 20 degrees count as 20, which keeps a few strongly turned heads from ruling the
    // slope. Dividing by kHintsPerBasis makes basis 1 the shape's change over kHintsPerBasis
    // degrees.
    yaw[f] = std::clamp(faces[f].yaw, -20.0, 20.0) / MeanShape::kHintsPerBasis;
  }
  const Eigen::VectorXd mean = shapes.colwise().mean().transpose();
  const Samples centred = shapes.rowwise() - mean.transpose();
  // Basis 1 follows the yaw; basis 2 is the strongest vertical mode of the nose, mouth and jaw
  // that remains, a tenth of a deviation for each unit of the second hint.
  const Eigen::VectorXd basis1 = centred.transpose() * yaw / std::max(1e-9, yaw.squaredNorm());
  // Taking the yaw's share out first keeps basis 2 from describing the same movement again.
  Samples rest = centred - yaw * basis1.transpose();
  // Column 2i holds x and 2i + 1 holds y. Clearing y of points 0 to 23 and x of all points leaves
  // the heights of points 24 onwards as the one thing the mode can follow.
  for (int i = 0; i < 24; ++i) rest.col(2 * i + 1).setZero();
  for (int i = 0; i < kPointCount; ++i) rest.col(2 * i).setZero();
  const Modes vertical = FitModes(rest, 1);
  const Eigen::VectorXd basis2 = vertical.basis.col(0) * vertical.deviation[0] / 10;
  for (int i = 0; i < 2 * kPointCount; ++i) {
    model.meanShape[i] = ToInt32(mean[i]);
    model.poseBasis1[i] = ToInt32(basis1[i]);
    model.poseBasis2[i] = ToInt32(basis2[i]);
  }
}

// The mean shape as an upright face that is fitted exactly lies in the patch of `level`.
void TrainFrame(const TrainedModel& model, int level, Values& reference, Values& centroid) {
  // Level counts from 1 and the table from 0. The same mean shape is framed for each level; what
  // differs is the side and the margin of the bare frame.
  const PatchFrame& bare = kBareFrames[level - 1];
  constexpr double kPixelsPerUnit = 1.0 / 32;
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (int i = 0; i < kPointCount; ++i) {
    minX = std::min(minX, model.meanShape[2 * i] * kPixelsPerUnit);
    maxX = std::max(maxX, model.meanShape[2 * i] * kPixelsPerUnit);
    minY = std::min(minY, model.meanShape[2 * i + 1] * kPixelsPerUnit);
    maxY = std::max(maxY, model.meanShape[2 * i + 1] * kPixelsPerUnit);
  }
  // The box is rounded outwards to whole pixels, made square by its longer side, and given one
  // more so that both end pixels count. The margin is a Q16 fraction of that side, added on both
  // sides. With a side of 100, a margin of 16384 and a patch of 75, the margin is 25, the whole
  // 150 and the scale 0.5, so the left edge lands at 12.5.
  const double left = std::floor(minX);
  const double top = std::floor(minY);
  const double side = std::max(std::ceil(maxX) - left, std::ceil(maxY) - top) + 1;
  const double margin = bare.margin / 65536.0 * side;
  const double scale = bare.side / (side + 2 * margin);
  Vec sum = {0, 0};
  for (int i = 0; i < kPointCount; ++i) {
    const double x = (model.meanShape[2 * i] * kPixelsPerUnit - left + margin) * scale;
    const double y = (model.meanShape[2 * i + 1] * kPixelsPerUnit - top + margin) * scale;
    reference[2 * i] = ToInt32(x * 65536);
    reference[2 * i + 1] = ToInt32(y * 65536);
    sum = {sum.x + x / kPointCount, sum.y + y / kPointCount};
  }
  centroid = {ToInt32(sum.x * 65536), ToInt32(sum.y * 65536)};
}

// ---- Faces on their way through the cascade.

LandmarkFaceRecord StartRecord(const TrainingFace& face, int kind) {
  // Works on a copy, as the same face is used again with other kinds. Kind 0 keeps the whole
  // record, 1 loses the mouth, 2 loses the mouth and both eyes.
  LandmarkFaceRecord record = face.record;
  if (kind >= 1) record.mouth = {};
  if (kind == 2) record.firstEye = record.secondEye = {};
  return record;
}

Face StartFace(const TrainingFace& face, int kind) {
  Face start;
  start.record = StartRecord(face, kind);
  // The hint goes with the eyes: a start from the box alone goes without it.
  if (HasEyes(start.record)) start.hint1 = face.hint1;
  return start;
}

// A face placed in a stage's patch, with its truth there.
struct Placed {
  // Stays false until both the mapping and the warp have succeeded. Until then the other members
  // hold nothing to learn from, so users have to test it first.
  bool ok = false;
  GrayImage patch;
  Shape shape;  // Where the stages before put it.
  Shape truth;
  PatchTransform transform;
};

Placed Place(const TrainingFace& face, const Face& state, const PatchFrame& frame) {
  Placed placed;
  const auto mapped = MapShapeToPatch(state, frame);
  if (!mapped) return placed;
  if (WarpFacePatch(DefaultHeap(), face.view(), mapped->transform, placed.patch) != Status::kOk) {
    return placed;
  }
  placed.ok = true;
  placed.shape = mapped->shape;
  placed.transform = mapped->transform;
  // The truth goes through the very transform that the shape was mapped with, so that their
  // difference in the patch is the stage's real error there, turn and scale included.
  placed.truth = IntoPatch(face.truth, mapped->transform);
  return placed;
}

// The mean distance of the eye and lip points to the truth, over the eye distance.
double EyeLipError(const Shape& shape, const Shape& truth) {
  // The eye distance comes from the truth, so a shape that is wrong can't shrink or stretch its
  // own yardstick. Being a ratio, the error has no unit and may be taken in image or patch
  // coordinates alike: points 4 pixels off with eyes 100 apart give 0.04, printed as 4.00%. The
  // truth's eyes must not coincide.
  const Point first = Centroid(kFirstEye.In(truth));
  const Point second = Centroid(kSecondEye.In(truth));
  const double eyes = std::hypot(second.x - first.x, second.y - first.y);
  double sum = 0;
  for (const int i : EyeAndLipPoints()) {
    sum += std::hypot(shape[i].x - truth[i].x, shape[i].y - truth[i].y);
  }
  return sum / static_cast<double>(EyeAndLipPoints().size()) / eyes;
}

// What the built-in model makes of the training faces: a check of the faces and their labels.
void MeasureBuiltIn(const std::vector<TrainingFace>& faces) {
  double sum[kStartKinds] = {};
  int count[kStartKinds] = {};
#pragma omp parallel for
  // At most 1500 faces, the kinds taking turns, so about 500 for each. A fit that fails is left
  // out of both the sum and the count.
  for (size_t f = 0; f < std::min<size_t>(faces.size(), 1500); ++f) {
    const int kind = static_cast<int>(f % kStartKinds);
    Face state = StartFace(faces[f], kind);
    const FaceFitter fitter(DefaultHeap(), kBuiltInModel, faces[f].view(), {});
    if (fitter.Fit(state) != Status::kOk || !state.fit) continue;
    Shape points;
    // Shape and label are both rounded to whole pixels before they are compared.
    std::ranges::transform(state.fit->shape, points.begin(), RoundToPixel);
    Shape truth;
    std::ranges::transform(faces[f].truth, truth.begin(), RoundToPixel);
    const double error = EyeLipError(points, truth);
#pragma omp critical
    {
      sum[kind] += error;
      ++count[kind];
    }
  }
  std::printf(
      "built-in model on the training faces: %.2f%% from eyes and mouth, %.2f%% from eyes, "
      "%.2f%% from the box\n",
      100 * sum[0] / std::max(1, count[0]), 100 * sum[1] / std::max(1, count[1]),
      100 * sum[2] / std::max(1, count[2]));
}

// ---- Stage 1.

void Embolden(Values& regressors, double factor) {
  // Scales in place and rounds, so calls add up: 1.25 and then 1.5 would give 1.875. Callers go
  // back to the learnt weights before they try another factor.
  for (int32_t& weight : regressors) weight = ToInt32(weight * factor);
}

// Least-squares regressors move each point by what its descriptor tells on its own, which falls
// short where the fits that follow could take a bolder move. The factor of kBoldness by which
// their weights, as they are, leave the `judge`'s error lowest.
template <typename Judge>
double ChooseBoldness(Values& regressors, Judge judge) {
  // The judge takes no argument: it has to read the regressors through the model that holds them.
  // The learnt weights are put back at the end, and the caller applies the factor returned. With
  // no faces to judge, each error is 0, the first factor wins and the result is 1.
  const Values learnt = regressors;
  double best = 1;
  double lowest = std::numeric_limits<double>::infinity();
  std::printf("  regressors scaled by");
  for (const double factor : kBoldness) {
    regressors = learnt;
    Embolden(regressors, factor);
    const double error = judge();
    std::printf(" %g: %.2f%%", factor, 100 * error);
    if (error < lowest) {
      lowest = error;
      best = factor;
    }
  }
  std::printf("\n");
  regressors = learnt;
  return best;
}

// One face in the patch of stage 1, cut down to its summary points. Its kind is 0 for the whole
// path or 1 for the eye-guided one; starts from the box are filed under 0.
struct Stage1Sample {
  GrayImage patch;
  ShapeSummary start;
  ShapeSummary truth;
  bool hints;
  int kind;
  int iteration;  // Of stage 1 that the start is the input of.

  bool unbent() const { return iteration == 0 && !hints; }
};

// Brings the faces to where stage 1 meets them: on the mean shape for the first pass, or where the
// current model's first pass leaves them. The second case runs the library's own fitter, so
// increments, movers and the first eye-guided pair must have been trained by then.
std::vector<Stage1Sample> PlaceForStage1(const std::vector<TrainingFace>& faces,
                                         const TrainedModel& model, bool afterFirstPass) {
  const LandmarkModel view = model.View();
  std::vector<Stage1Sample> samples(faces.size());
  // Threads write to their own slots, f by f. Bytes are needed for that: the packed bits of a
  // std::vector<bool> share memory and would race.
  std::vector<uint8_t> ok(faces.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t f = 0; f < faces.size(); ++f) {
    // Box starts take the same path as full ones, so kinds run 0, 1, 0, 0, 1, 0: two thirds of the
    // faces train the whole path and a third the eye-guided regressors.
    const int kind = static_cast<int>(f % kStartKinds) == 2 ? 0 : static_cast<int>(f % kStartKinds);
    Face state = StartFace(faces[f], kind);
    InitShape(state, view.stage1.meanShape, false);
    if (afterFirstPass) {
      const FaceFitter fitter(DefaultHeap(), view, faces[f].view(), {.level = 1});
      if (fitter.RunStage(state, 1, 0) != Status::kOk) continue;
    }
    Placed placed = Place(faces[f], state, view.stage1.frame);
    if (!placed.ok) continue;
    samples[f] = {std::move(placed.patch),
                  SummariseShape(placed.shape),
                  SummariseShape(placed.truth),
                  state.HasHints(),
                  kind,
                  afterFirstPass ? 1 : 0};
    ok[f] = 1;
  }
  // Gathered in the order of the faces, whichever thread finished first. The split by runs of 64
  // needs this: it keeps the copies of a face together only while they are neighbours.
  std::vector<Stage1Sample> kept;
  for (size_t f = 0; f < faces.size(); ++f) {
    if (ok[f]) kept.push_back(std::move(samples[f]));
  }
  return kept;
}

// The models are learnt at the truths, not at the starts: they say what a right face looks like,
// in shape and in descriptors. Samples of both kinds serve. The increments and the movers' judge
// use these tables, so this comes first in stage 1.
void TrainSummaryModels(const std::vector<Stage1Sample>& samples, TrainedModel& model) {
  const int n = static_cast<int>(samples.size());
  Samples summaries(n, 2 * kSummaryCount);
  Samples mouths(n, 20);
  Samples jaws(n, 18);
  Samples descriptors(n, kAppearanceLength);
#pragma omp parallel for
  for (int s = 0; s < n; ++s) {
    const ShapeSummary& truth = samples[s].truth;
    summaries.row(s) = Flatten(truth).transpose();
    // Summary points 18 to 27 are taken for the mouth model, 20 values, and 28 to 36 for the jaw
    // model, 18 values. The widths of the two matrices above must follow these counts.
    mouths.row(s) = Flatten(std::span(truth).subspan(18, 10)).transpose();
    jaws.row(s) = Flatten(std::span(truth).subspan(28, 9)).transpose();
    const SummaryDescriptors d = DescribeSummary(samples[s].patch, truth);
    for (int k = 0; k < kAppearanceLength; ++k)
      descriptors(s, k) = d[k / kDescriptorLength][k % kDescriptorLength];
  }
  const Modes shape = FitModes(summaries, 12);
  model.shapeModel1 = ModelTable(shape);
  // The means of the x half and of the y half, in 1/1024 pixel: a mean x of 40.5 pixels is stored
  // as 41472.
  model.shapeCentre1 = {ToInt32(shape.mean.head(kSummaryCount).mean() * 1024),
                        ToInt32(shape.mean.tail(kSummaryCount).mean() * 1024)};
  model.mouthModel = ModelTable(FitModes(mouths, 4));
  model.jawModel = ModelTable(FitModes(jaws, 6));
  const Modes appearance = FitModes(descriptors, kAppearanceModes);
  model.appearance = ModelTable(appearance);
  // What the mean takes away is the descriptor value: keep it exact in the word's top half.
  for (int k = 0; k < kAppearanceLength; ++k)
    model.appearance[k] = ToInt32(appearance.mean[k] * 65536);

  // Measured by the library's integer projection on the finished table, so the limits carry the
  // same unit and rounding as the parameters they will bound.
  Samples parameters(n, 12);
  for (int s = 0; s < n; ++s) {
    std::array<int32_t, 12> p;
    ProjectShape(model.shapeModel1, samples[s].truth, p);
    for (int j = 0; j < 12; ++j) parameters(s, j) = p[j];
  }
  model.limits1 = Limits(parameters, kLimitSpread);
  std::printf("stage 1 shape modes (pixels):");
  for (int j = 0; j < 12; ++j) std::printf(" %.2f", shape.deviation[j]);
  std::printf("\n");
}

// The increments that take each sample's start to its truth, learnt from the residual.
void TrainIncrements(const std::vector<Stage1Sample>& samples, TrainedModel& model, double ridge) {
  const LandmarkModel view = model.View();
  const Stage1Model& stage = view.stage1;
  std::vector<int> full;
  // Kind 1 samples are left out: they move by the eye-guided regressors.
  for (int s = 0; s < static_cast<int>(samples.size()); ++s) {
    if (samples[s].kind == 0) full.push_back(s);
  }
  const int n = static_cast<int>(full.size());
  Samples residuals(n, kAppearanceLength);
  Samples targets(n, kCoarseParameters);
  const double centreX = stage.shapeCentre[0] / 1024.0;
  const double centreY = stage.shapeCentre[1] / 1024.0;
#pragma omp parallel for
  for (int r = 0; r < n; ++r) {
    const Stage1Sample& sample = samples[full[r]];
    const Residual residual =
        AppearanceResidual(stage.appearanceModel, DescribeSummary(sample.patch, sample.start));
    for (int k = 0; k < kAppearanceLength; ++k) residuals(r, k) = residual[k];
    const CoarseParameters start = StartingParameters(stage, sample.start, sample.unbent());
    const ScaledTurn turn = AlignWithMean(stage, sample.start);
    const Point centroid = Centroid(sample.start);
    const double a = turn.a / 1024.0;
    const double b = turn.b / 1024.0;
    Eigen::VectorXd wanted(2 * kSummaryCount);
    for (int k = 0; k < kSummaryCount; ++k) {
      // The truth is seen from the start's frame: measured from the start's centroid and turned by
      // what aligns the start with the mean. At run time the start is all there is to align by.
      // Taking off the centred mean shape leaves the deviation that the parameters must express.
      const Vec d = {(sample.truth[k].x - centroid.x) / 1024.0,
                     (sample.truth[k].y - centroid.y) / 1024.0};
      wanted[k] = a * d.x - b * d.y - (stage.shapeModel[k] / 65536.0 - centreX);
      wanted[kSummaryCount + k] =
          b * d.x + a * d.y - (stage.shapeModel[kSummaryCount + k] / 65536.0 - centreY);
    }
    for (int j = 0; j < kCoarseParameters; ++j) {
      double q = 0;
      for (int k = 0; k < 2 * kSummaryCount; ++k) {
        // Row 0 of the table is the mean, so mode j sits in row j + 1. As the modes are unit
        // vectors, the dot product is the parameter itself.
        q += stage.shapeModel[(j + 1) * 2 * kSummaryCount + k] / 65536.0 * wanted[k];
      }
      // The target is a step, not a position. If the truth asks for 2.5 pixels, that is 163840 in
      // Q16; a start already at 100000 leaves 63840 to learn.
      targets(r, j) = q * 65536 - start[j];
    }
  }
  if (ridge <= 0) ridge = ChooseRidge(residuals, targets);
  const Eigen::MatrixXd weights = FitRidge(residuals, targets, ridge);
  // FitRidge has a column for each output, while the table has a row for each parameter, hence the
  // swapped indices. The weights need no factor here, as the point regressors do below.
  for (int j = 0; j < kCoarseParameters; ++j) {
    for (int k = 0; k < kAppearanceLength; ++k) {
      model.increments[j * kAppearanceLength + k] = ToInt32(weights(k, j));
    }
  }
  model.incrementLimits = Limits(targets, 3);
  const Samples predicted = residuals * weights;
  // Printed against the steps themselves: 100% would mean that the increments do no better than
  // not moving.
  std::printf(
      "stage 1 increments: %d samples, ridge %g, %.1f%% of the parameter spread left\n", n, ridge,
      100 * std::sqrt((predicted - targets).squaredNorm() / std::max(1e-9, targets.squaredNorm())));
}

// Regressors from each point's descriptor to its error, and scorers that are lowest at the truth.
template <typename Points>
void TrainPointMovers(const std::vector<const GrayImage*>& patches,
                      const std::vector<Points>& starts, const std::vector<Points>& truths,
                      const PointPass& pass, double ridge, Values& regressors, Values& scorers,
                      uint32_t seed) {
  // Points that neither regress nor search get no weights. The two counters below number the
  // regressed and the searched points separately, so both tables are packed in the order of the
  // rules, without gaps.
  const std::span<const PointRule> rules = pass.rules;
  const int searchStep = pass.searchStep;
  std::vector<double> ridges;
  const int n = static_cast<int>(patches.size());
  int regressed = 0;
  int searched = 0;
  double before = 0;  // Squared errors of the regressed points, in pixels.
  double after = 0;
  for (size_t k = 0; k < rules.size(); ++k) {
    const PointRule& rule = rules[k];
    if (rule.move == PointRule::kRegress) {
      Samples inputs(n, kDescriptorLength);
      // Targets are start minus truth, in 1/1024 pixel: the error, not the move that mends it.
      // TrainEyeGuided uses the opposite sign.
      Samples targets(n, 2);
#pragma omp parallel for
      for (int s = 0; s < n; ++s) {
        inputs.row(s) =
            Descriptor(DescribePoint(*patches[s], starts[s][k], rule.binning)).transpose();
        // A move beyond the largest is cut short: asking for more only bends the fit.
        targets(s, 0) = std::clamp(starts[s][k].x - truths[s][k].x, -pass.maxMove, pass.maxMove);
        targets(s, 1) = std::clamp(starts[s][k].y - truths[s][k].y, -pass.maxMove, pass.maxMove);
      }
      ridges.push_back(ridge > 0 ? ridge : ChooseRidge(inputs, targets));
      const Eigen::MatrixXd w = FitRidge(inputs, targets, ridges.back());
      // Dividing by 2^20 turns squared 1/1024 pixels into squared pixels.
      before += targets.squaredNorm() / (1 << 20);
      after += (targets - inputs * w).squaredNorm() / (1 << 20);
      for (int axis = 0; axis < 2; ++axis) {
        for (int i = 0; i < kDescriptorLength; ++i) {
          // Two rows for each regressed point, x and then y: for the fourth such point, the y
          // weights are row 7. Weights are stored in 1/1024.
          regressors[(2 * regressed + axis) * kDescriptorLength + i] = ToInt32(w(i, axis) * 1024);
        }
      }
      ++regressed;
    } else if (rule.move == PointRule::kSearch) {
      constexpr int kOffsetsPerSample = 8;
      Samples inputs(n * kOffsetsPerSample, kDescriptorLength);
      Samples targets(n * kOffsetsPerSample, 1);
#pragma omp parallel for
      for (int s = 0; s < n; ++s) {
        // The stream is set by the point and the sample, not by the thread, so the offsets are the
        // same however the loop is shared out.
        support::Random random(seed + static_cast<uint32_t>(k), static_cast<uint32_t>(s));
        for (int o = 0; o < kOffsetsPerSample; ++o) {
          // Offsets fall on the columns that a search with this step can visit, and on each row.
          // With a reach of 6 and a step of 2 there are 3 columns either way, so dx is one of -6,
          // -4, -2, 0, 2, 4 and 6.
          const int columns = rule.reach.x / searchStep;
          const int dx = (static_cast<int>(random.Below(2 * columns + 1)) - columns) * searchStep;
          const int dy = static_cast<int>(random.Below(2 * rule.reach.y + 1)) - rule.reach.y;
          const Point at = starts[s][k] + Point{dx * 1024, dy * 1024};
          inputs.row(s * kOffsetsPerSample + o) =
              Descriptor(DescribePoint(*patches[s], at, rule.binning)).transpose();
          const double distance = std::hypot(at.x - truths[s][k].x, at.y - truths[s][k].y) / 1024;
          // The score to learn is 100 at the truth and rises by 300 a pixel: 850 at 2.5 pixels.
          // From 8 pixels on it stays at 2500, so the fit spends no effort on telling far from
          // farther.
          targets(s * kOffsetsPerSample + o, 0) = 100 + 300 * std::min(distance, 8.0);
        }
      }
      // A sample fills 8 rows in succession, so the run is 8 times longer to hold out the same 64
      // samples together.
      ridges.push_back(ridge > 0 ? ridge : ChooseRidge(inputs, targets, 64 * kOffsetsPerSample));
      const Eigen::MatrixXd w = FitRidge(inputs, targets, ridges.back());
      for (int i = 0; i < kDescriptorLength; ++i) {
        scorers[searched * kDescriptorLength + i] = ToInt32(w(i, 0) * 1024);
      }
      ++searched;
    }
  }
  // Sorted for the printed range and median. The pass must have at least one point that regresses
  // or searches, or there would be no first and last ridge to print.
  std::ranges::sort(ridges);
  std::printf(
      "  %d regressed points: %.2f pixels off before, %.2f after on the patch; ridges %g to %g, "
      "median %g\n",
      regressed, std::sqrt(before / std::max(1, n * regressed)),
      std::sqrt(after / std::max(1, n * regressed)), ridges.front(), ridges.back(),
      ridges[ridges.size() / 2]);
}

// The eye-guided regressors of one pass: sparse linear maps from the descriptor values that
// tell most about their outputs' errors.
void TrainEyeGuided(const std::vector<Stage1Sample>& samples, int pass, double ridge,
                    TrainedModel& model) {
  std::vector<int> chosen;
  for (int s = 0; s < static_cast<int>(samples.size()); ++s) {
    // These regressors serve the starts from eyes alone, so they learn from those.
    if (samples[s].kind == 1) chosen.push_back(s);
  }
  const int n = static_cast<int>(chosen.size());
  Samples descriptors(n, kAppearanceLength);
#pragma omp parallel for
  for (int r = 0; r < n; ++r) {
    const Stage1Sample& sample = samples[chosen[r]];
    const SummaryDescriptors d = DescribeSummary(sample.patch, sample.start);
    for (int k = 0; k < kAppearanceLength; ++k)
      descriptors(r, k) = d[k / kDescriptorLength][k % kDescriptorLength];
  }
  // The centred values serve the ranking alone. The fit gets the descriptors as they are, since
  // its weights are applied without a mean or a bias.
  const Eigen::VectorXd mean = descriptors.colwise().mean().transpose();
  const Samples centred = descriptors.rowwise() - mean.transpose();
  const Eigen::VectorXd spread =
      (centred.colwise().squaredNorm() / std::max(1, n)).cwiseSqrt().transpose();
  for (int half = 0; half < 2; ++half) {
    const JointRegressor& bare = kBareEyeGuidedRegressors[pass][half];
    const int outputs = static_cast<int>(bare.outputs.size());
    Samples targets(n, 2 * outputs);
    for (int r = 0; r < n; ++r) {
      const Stage1Sample& sample = samples[chosen[r]];
      for (int o = 0; o < outputs; ++o) {
        const int k = bare.outputs[o];
        // Truth minus start, so the output is the move itself. The x moves of the outputs come
        // first, then their y moves, and the weights below keep that order.
        targets(r, o) = sample.truth[k].x - sample.start[k].x;
        targets(r, outputs + o) = sample.truth[k].y - sample.start[k].y;
      }
    }
    // Rank the values by how strongly they go with the errors.
    const Samples centredTargets = targets.rowwise() - targets.colwise().mean();
    Eigen::VectorXd relevance = (centred.transpose() * centredTargets).cwiseAbs().rowwise().sum();
    // Covariance over spread keeps a value from ranking high just because it varies widely. A
    // value that is the same in all samples has no covariance either, so with the floor it ranks
    // at 0 instead of becoming NaN.
    for (int k = 0; k < kAppearanceLength; ++k) relevance[k] /= std::max(1e-9, spread[k]);
    std::vector<int> order(kAppearanceLength);
    std::iota(order.begin(), order.end(), 0);
    std::vector<uint16_t>& features = model.eyeGuidedFeatures[pass][half];
    // The number of features is fixed beforehand by the size of the model's vector, which must not
    // exceed kAppearanceLength. The best ones are picked by relevance and then put in ascending
    // order of their index.
    std::ranges::partial_sort(order, order.begin() + features.size(),
                              [&](int i, int j) { return relevance[i] > relevance[j]; });
    std::sort(order.begin(), order.begin() + features.size());
    Samples inputs(n, features.size());
    for (size_t f = 0; f < features.size(); ++f) {
      features[f] = static_cast<uint16_t>(order[f]);
      inputs.col(f) = descriptors.col(order[f]);
    }
    const double used = ridge > 0 ? ridge : ChooseRidge(inputs, targets);
    std::printf("  eye-guided pass %d, half %d: ridge %g\n", pass, half, used);
    const Eigen::MatrixXd w = FitRidge(inputs, targets, used);
    // A move is the sum of (value x weight) >> shift, >> 2 again.
    const double scale = std::ldexp(1.0, bare.shift + 2);
    std::vector<int16_t>& weights = model.eyeGuidedWeights[pass][half];
    for (size_t f = 0; f < features.size(); ++f) {
      for (int o = 0; o < 2 * outputs; ++o) {
        // Too large a weight stops at the 16-bit limit instead of wrapping round to the other
        // sign.
        weights[f * 2 * outputs + o] =
            static_cast<int16_t>(std::clamp<double>(std::lround(w(f, o) * scale), -32767, 32767));
      }
    }
  }
}

// The per-point pass runs after the whole summary has moved.
void TrainStage1Movers(std::vector<Stage1Sample>& samples, const Options& options,
                       TrainedModel& model) {
  const LandmarkModel view = model.View();
  std::vector<const GrayImage*> patches;
  std::vector<ShapeSummary> moved, truths;
  for (Stage1Sample& sample : samples) {
    if (sample.kind != 0) continue;
    // Repeats the step that comes before the per-point pass, with the increments just trained, so
    // that the movers learn from starts as good as they will meet. TrainIncrements therefore has
    // to run first.
    ShapeSummary summary = sample.start;
    const Residual residual =
        AppearanceResidual(view.stage1.appearanceModel, DescribeSummary(sample.patch, summary));
    CoarseParameters parameters = StartingParameters(view.stage1, summary, sample.unbent());
    MoveAsAWhole(view.stage1, residual, parameters, summary);
    // Points into `samples`, which must not grow or be moved from until this function is done.
    patches.push_back(&sample.patch);
    moved.push_back(summary);
    truths.push_back(sample.truth);
  }
  const auto train = [&](bool learnersOnly, double ridge) {
    std::vector<const GrayImage*> p;
    std::vector<ShapeSummary> m, t;
    for (size_t s = 0; s < patches.size(); ++s) {
      // Blocks of 64 samples, each fifth one held out: 256 to 319, 576 to 639 and so on. Whole
      // blocks keep most copies of a face on one side of the split.
      if (learnersOnly && s / 64 % 5 == 4) continue;
      p.push_back(patches[s]);
      m.push_back(moved[s]);
      t.push_back(truths[s]);
    }
    TrainPointMovers(p, m, t, kStage1Pass, ridge, model.regressors1, model.scorers1,
                     options.augment.seed);
  };
  // As in the later stages, the regressors are scaled to leave the judges nearest after the fits.
  const auto judge = [&] {
    const Stage1Model& stage = view.stage1;
    double sum = 0;
    int count = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : sum, count)
    // The first block held out starts at 256. With no more samples than that there is nothing to
    // judge, the error is 0 for each factor, and the regressors stay as learnt.
    for (size_t s = 4 * 64; s < patches.size(); ++s) {
      if (s / 64 % 5 != 4) continue;
      ShapeSummary summary = moved[s];
      MovePoints(*patches[s], kStage1Pass, stage.movers, DescribeSummary(*patches[s], summary),
                 summary);
      // Groups first, then the whole summary within its limits. The error is taken after these
      // fits because they undo part of a bold move, which is what the choice of factor has to
      // weigh.
      FitPointGroup(stage.mouthModel, kSummaryMouth.In(summary), kSummaryMouthParameters);
      FitPointGroup(stage.jawModel, kSummaryJaw.In(summary), kSummaryJawParameters);
      FitPointGroup(stage.shapeModel, summary, kSummaryParameters, {stage.parameterLimits});
      const ShapeSummary& truth = truths[s];
      const Point first = Centroid(std::span(truth).subspan(6, 4));
      const Point second = Centroid(std::span(truth).subspan(10, 4));
      double error = 0;
      // Sixteen points, hence the division by 16: 6 to 13, which also give the eye centres above,
      // and 18 to 25 from the mouth group.
      for (const int k : {6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24, 25}) {
        error += std::hypot(summary[k].x - truth[k].x, summary[k].y - truth[k].y);
      }
      sum += error / 16 / std::max(1.0, std::hypot(second.x - first.x, second.y - first.y));
      ++count;
    }
    return sum / std::max(1, count);
  };
  // The factor is chosen on samples that the regressors haven't seen. Then they are trained again
  // on all of them, which overwrites both tables, and the factor is applied to the new weights.
  // Scaling before the second training would be lost.
  train(true, options.ridge);
  const double boldness = ChooseBoldness(model.regressors1, judge);
  train(false, options.ridge);
  Embolden(model.regressors1, boldness);
}

void TrainStage1(const std::vector<TrainingFace>& faces, const Options& options,
                 TrainedModel& model) {
  // The steps build on one another: the summary models give the increments their parameters, the
  // increments give the movers their starts, and the second placing needs the whole first pass.
  std::vector<Stage1Sample> samples = PlaceForStage1(faces, model, false);
  std::printf("stage 1: %zu faces\n", samples.size());
  TrainSummaryModels(samples, model);
  TrainIncrements(samples, model, options.incrementRidge);
  TrainStage1Movers(samples, options, model);
  TrainEyeGuided(samples, 0, options.ridge, model);

  // The later eye-guided pair learns from where the first pass leaves the faces; the whole path,
  // which serves both passes, from the inputs of both.
  std::vector<Stage1Sample> later = PlaceForStage1(faces, model, true);
  TrainEyeGuided(later, 1, options.ridge, model);
  // The samples are moved out of `later`, so the second eye-guided pair has to be trained before
  // this. Increments and movers are then learnt afresh on the inputs of both passes, while the
  // summary models stay as they were, so the parameters keep their meaning.
  for (Stage1Sample& sample : later) samples.push_back(std::move(sample));
  TrainIncrements(samples, model, options.incrementRidge);
  TrainStage1Movers(samples, options, model);
}

// ---- Stages 2, 3 and 4.

// The shape of a placed face after the point pass of a stage.
Shape MovedShape(const Placed& placed, const RefinementModel& stage, const RefinementPlan& plan) {
  // Works on a copy. The descriptors are taken while the points are still at the stage's start, as
  // those that the regressors learnt from.
  Shape shape = placed.shape;
  std::array<OrientationDescriptor, kPointCount> descriptors;
  ExtractPointDescriptors(placed.patch, plan.pass.rules, shape, descriptors);
  MovePoints(placed.patch, plan.pass, stage.movers, descriptors, shape);
  return shape;
}

// A fitting step of a plan, as RefineShape takes it on a first frame.
void RunFitStep(const RefinementModel& stage, const RefinementStep& step, Shape& shape) {
  // Limits hold a restrained fit alone; other fits get an empty table. Detection steps have no
  // model to fit, so callers keep them out.
  const Restraints restraints = {step.kind == RefinementStep::kRestrainedFit ? stage.parameterLimits
                                                                             : Table{}};
  FitPointGroup(stage.*step.model, step.group.In(shape), step.parameters, restraints);
}

// The mean eye and lip error of the judges after the moves and fits of a stage, without its
// detectors.
double ErrorAfterFits(const std::vector<const Placed*>& judges, const RefinementModel& stage,
                      const RefinementPlan& plan) {
  // The detectors are left out because they are trained after the boldness is chosen. With no
  // judges the result is 0, which makes ChooseBoldness keep 1.
  double sum = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : sum)
  for (size_t j = 0; j < judges.size(); ++j) {
    Shape shape = MovedShape(*judges[j], stage, plan);
    for (const RefinementStep& step : plan.steps) {
      if (step.kind != RefinementStep::kDetect) RunFitStep(stage, step, shape);
    }
    sum += EyeLipError(shape, judges[j]->truth);
  }
  return sum / std::max<size_t>(1, judges.size());
}

// Bounds of the parameters of the truths.
Values ParameterLimits(const Values& model, const std::vector<Shape>& truths, int count) {
  Samples parameters(truths.size(), count);
  for (size_t s = 0; s < truths.size(); ++s) {
    // A fixed buffer of which the first `count` values are used, so count may not exceed
    // kMaxShapeParameters.
    std::array<int32_t, kMaxShapeParameters> p;
    ProjectShape(model, truths[s], std::span(p).first(count));
    for (int j = 0; j < count; ++j) parameters(s, j) = p[j];
  }
  return Limits(parameters, kLimitSpread);
}

// Runs the plan of a stage on the judges, and silences each detector that leaves its point
// farther from the truth, on their sum, than it found it.
void KeepHelpfulDetectors(const std::vector<const Placed*>& judges, const RefinementModel& stage,
                          const RefinementPlan& plan, std::vector<PointDetector>& detectors) {
  std::vector<double> gains(kAllDetectors.count);
#pragma omp parallel
  {
    // Sums and integral image belong to the thread, which spares the inner loop a lock. The sums
    // are joined once, in the critical section at the end.
    std::vector<double> own(kAllDetectors.count);
    const int side = stage.frame.side;
    std::vector<uint32_t> integral(static_cast<size_t>(side) * side);
#pragma omp for schedule(dynamic)
    for (size_t j = 0; j < judges.size(); ++j) {
      const Placed& p = *judges[j];
      Shape shape = MovedShape(p, stage, plan);
      BuildIntegralImage(p.patch, {integral.data(), side, side, side});
      const IntegralView view = {integral.data(), side, side, side};
      for (const RefinementStep& step : plan.steps) {
        if (step.kind != RefinementStep::kDetect) {
          RunFitStep(stage, step, shape);
          continue;
        }
        // A detector scans from where the earlier steps left its point, and its answer stands for
        // the steps that follow. The gains are thus measured with all detectors at work, not one
        // at a time.
        for (int d = step.group.first; d < step.group.first + step.group.count; ++d) {
          Point& point = shape[kDetectedPoints[d]];
          const Point truth = p.truth[kDetectedPoints[d]];
          const Point moved = ScanPointDetector(view, point, detectors[d], DetectorWindow(side, d));
          // Positive when the point came nearer. One face nearer by 2 pixels and two farther by
          // 1.5 sum to -1 pixel, and the detector is emptied. A sum of exactly 0, as without
          // judges, empties it too.
          own[d] += std::hypot(point.x - truth.x, point.y - truth.y) -
                    std::hypot(moved.x - truth.x, moved.y - truth.y);
          point = moved;
        }
      }
    }
#pragma omp critical
    for (int d = 0; d < kAllDetectors.count; ++d) gains[d] += own[d];
  }
  int kept = 0;
  for (int d = 0; d < kAllDetectors.count; ++d) {
    if (gains[d] > 0) {
      ++kept;
    } else {
      detectors[d] = {};
    }
  }
  std::printf("  %d of %d detectors bring their points nearer on %zu faces\n", kept,
              kAllDetectors.count, judges.size());
}

void TrainRefinement(const std::vector<TrainingFace>& faces, int level, const Options& options,
                     TrainedModel& model) {
  // Levels 2 to 4 use entries 0 to 2. The stage learns from faces that the levels below have
  // fitted, so the levels must be trained in rising order.
  TrainedRefinement& stage = model.stages[level - 2];
  const LandmarkModel view = model.View();
  const PatchFrame& frame = view.frame(level);
  std::vector<Placed> placed(faces.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t f = 0; f < faces.size(); ++f) {
    Face state = StartFace(faces[f], static_cast<int>(f % kStartKinds));
    const FaceFitter fitter(DefaultHeap(), view, faces[f].view(), {.level = level - 1});
    if (fitter.Fit(state) != Status::kOk || state.status != FitStatus::kComplete) continue;
    placed[f] = Place(faces[f], state, frame);
  }
  std::vector<Placed*> kept;
  // These pointers lead into `placed`, which keeps its size from here on.
  for (Placed& p : placed) {
    if (p.ok) kept.push_back(&p);
  }
  const int n = static_cast<int>(kept.size());
  double error = 0;
  for (const Placed* p : kept) error += EyeLipError(p->shape, p->truth) / std::max(1, n);
  std::printf("stage %d: %d faces, their eyes and lips %.2f%% of the eye distance off\n", level, n,
              100 * error);
  // With no faces to learn from, the stage keeps the tables it came with.
  if (n == 0) return;

  // The size that the limits were given beforehand tells how many modes to learn. Zero means that
  // this stage has no model of the whole shape, and both tables are left alone.
  const int shapeModes = static_cast<int>(stage.limits.size());
  if (shapeModes > 0) {
    Samples shapes(n, 2 * kPointCount);
    for (int s = 0; s < n; ++s) shapes.row(s) = Flatten(kept[s]->truth).transpose();
    stage.shapeModel = ModelTable(FitModes(shapes, shapeModes));
    std::vector<Shape> truths(n);
    for (int s = 0; s < n; ++s) truths[s] = kept[s]->truth;
    stage.limits = ParameterLimits(stage.shapeModel, truths, shapeModes);
  }
  const auto groupModel = [&](PointGroup group, int modes) {
    Samples points(n, 2 * group.count);
    for (int s = 0; s < n; ++s) points.row(s) = Flatten(group.In(kept[s]->truth)).transpose();
    const Modes fitted = FitModes(points, modes);
    // The mean squared distance from the mean shape, less what the modes explain, over the points
    // and under a root: a distance in pixels for one point. The floor catches a difference that
    // rounding takes just below zero.
    const double total = (points.rowwise() - fitted.mean.transpose()).squaredNorm() / n;
    const double modelled = fitted.deviation.squaredNorm();
    std::printf("  %d points in %d modes: %.2f pixels left of %.2f\n", group.count, modes,
                std::sqrt(std::max(0.0, total - modelled) / group.count),
                std::sqrt(total / group.count));
    return ModelTable(fitted);
  };
  // The tables come with the right size and are replaced at that size. A row is 24 values, x and y
  // of 12 points, and the first row is the mean: 120 values mean 4 modes.
  stage.eyeModel = groupModel(kEyes, static_cast<int>(stage.eyeModel.size() / 24 - 1));
  stage.lipModel = groupModel(kOuterLips, static_cast<int>(stage.lipModel.size() / 24 - 1));
  if (!stage.noseModel.empty()) stage.noseModel = groupModel(kNose, 6);

  // Four fifths of the faces learn, the rest judge.
  std::vector<const Placed*> learners, judges;
  // The same split as in stage 1: blocks of 64, each fifth one for the judges. With 256 faces or
  // fewer there are no judges.
  for (int s = 0; s < n; ++s) (s / 64 % 5 == 4 ? judges : learners).push_back(kept[s]);
  const auto trainMovers = [&](const std::vector<const Placed*>& chosen, double ridge) {
    std::vector<const GrayImage*> patches;
    std::vector<Shape> starts, truths;
    for (const Placed* p : chosen) {
      patches.push_back(&p->patch);
      starts.push_back(p->shape);
      truths.push_back(p->truth);
    }
    TrainPointMovers(patches, starts, truths, PlanOfStage(level).pass, ridge, stage.regressors,
                     stage.scorers, options.augment.seed + level);
  };
  // The fits after the moves take away much of what a bold mover gets wrong, and nothing of what a
  // timid one leaves: its weights are scaled to leave the judges nearest after the fits.
  trainMovers(learners, options.ridge);
  // The view is taken anew at each call, because the shape and group tables have been assigned
  // since the one at the top was made.
  const double boldness = ChooseBoldness(stage.regressors, [&] {
    return ErrorAfterFits(judges, model.View().refinement(level), PlanOfStage(level));
  });
  // Trained again on all faces, judges included, and then scaled, in this order because training
  // overwrites the weights.
  trainMovers(std::vector<const Placed*>(kept.begin(), kept.end()), options.ridge);
  Embolden(stage.regressors, boldness);

  // The detectors learn where the landmarks are against where they are not.
  const int side = frame.side;
  // The judges are kept from the detectors, since they decide afterwards which detectors stay.
  const int learnt = static_cast<int>(learners.size());
  const int used = std::min(learnt, options.detectorSamples);
#pragma omp parallel for schedule(dynamic)
  for (int d = 0; d < kAllDetectors.count; ++d) {
    // Detector d of this level has a seed and a random stream of its own, so the result doesn't
    // depend on which thread trains it. The step of 32 keeps the seeds of neighbouring levels
    // apart for up to 32 detectors.
    DetectorSamples samples(options.detectorPool, options.augment.seed * 100 + level * 32 + d);
    support::Random random(options.augment.seed + level, static_cast<uint32_t>(d));
    std::vector<uint32_t> integral(static_cast<size_t>(side) * side);
    const Rect window = DetectorWindow(side, d);
    for (int s = 0; s < used; ++s) {
      // Spreads the samples evenly over the learners: with 24000 learners and 6000 used, it takes
      // each fourth one.
      const Placed& p = *learners[s * learnt / used];
      BuildIntegralImage(p.patch, {integral.data(), side, side, side});
      const Point landmark = RoundToPixel(p.truth[kDetectedPoints[d]]);
      // Samples are given by the template's top left corner, kTemplateReach above and left of the
      // landmark.
      const Point corner = landmark - Point{kTemplateReach, kTemplateReach};
      samples.Add(integral.data(), side, corner, true);
      for (int k = 0; k < options.detectorNegatives; ++k) {
        // Wrong places are drawn from the window that the detector will scan, so it learns to tell
        // apart what it will have to choose between. An offset of (0, 0) is the landmark itself
        // and is skipped, so a face may give fewer wrong places than asked for.
        const Point offset = {window.x + static_cast<int>(random.Below(window.width)),
                              window.y + static_cast<int>(random.Below(window.height))};
        if (offset == Point{0, 0}) continue;
        samples.Add(integral.data(), side, corner + offset, false);
      }
    }
    stage.detectors[d] = Boost(samples);
  }
  KeepHelpfulDetectors(judges, model.View().refinement(level), PlanOfStage(level), stage.detectors);
}

// Pose A follows the labelled yaw. There is no label for the nose turned down: pose B reads out
// how far the nose tip lies below its mean height between the eyes and the mouth, in hundredths
// of that distance.
void TrainPoseReadouts(const std::vector<TrainingFace>& faces, TrainedModel& model) {
  // Needs the shape model of stage 2, so it runs once that level is trained.
  const LandmarkModel view = model.View();
  std::vector<Eigen::VectorXd> rows(faces.size());
  std::vector<double> yaw(faces.size()), nose(faces.size());
#pragma omp parallel for
  for (size_t f = 0; f < faces.size(); ++f) {
    // The truth stands in for a finished fit, so the readouts learn from exact shapes rather than
    // from the model's errors.
    Face state;
    state.record = faces[f].record;
    state.fit = TrackingBlock{};
    state.fit->shape = faces[f].truth;
    const auto mapped = MapShapeToPatch(state, view.stage2.frame);
    if (!mapped) continue;
    std::array<int32_t, 24> v;
    ProjectShape(view.stage2.shapeModel, mapped->shape, v);
    // Faces that couldn't be mapped keep an empty row, by which they are left out below.
    rows[f] = Eigen::VectorXd(24);
    for (int k = 0; k < 24; ++k) rows[f][k] = v[k];
    yaw[f] = faces[f].yaw;
    const auto upright = Normalised(faces[f].truth);
    // Puts the origin back at the eyes: 0 is the height of the eyes, 1 that of a mouth straight
    // below them. With a mean of 0.55, a nose tip at 0.60 gives a target of 5.
    nose[f] = (upright[kNoseTip].y + 0.51 * MeanShape::kMouthDistance) / MeanShape::kMouthDistance;
  }
  std::vector<int> used;
  for (size_t f = 0; f < faces.size(); ++f) {
    if (rows[f].size() == 24) used.push_back(static_cast<int>(f));
  }
  Samples inputs(used.size(), 24);
  Samples targets(used.size(), 2);
  double meanNose = 0;
  for (const int f : used) meanNose += nose[f] / used.size();
  for (size_t r = 0; r < used.size(); ++r) {
    inputs.row(r) = rows[used[r]].transpose();
    targets(r, 0) = yaw[used[r]];
    targets(r, 1) = 100 * (nose[used[r]] - meanNose);
  }
  const Eigen::MatrixXd w = FitRidge(inputs, targets, 1e-4);
  for (int k = 0; k < 24; ++k) {
    // The inputs are in Q16 pixels, so the weights are tiny and need 26 fractional bits. Ten
    // degrees for a pixel is 10 / 65536, stored as 10240.
    model.poseA[k] = ToInt32(std::ldexp(w(k, 0), 26));
    model.poseB[k] = ToInt32(std::ldexp(w(k, 1), 26));
  }
  const Samples predicted = inputs * w;
  std::printf("pose A: %.1f degrees from the labelled yaw\n",
              std::sqrt((predicted.col(0) - targets.col(0)).squaredNorm() /
                        std::max<size_t>(1, used.size())));
}

// ---- What the model reaches on val, beside the built-in one.

// On the val faces, or on the held-out train faces.
void Compare(const TrainedModel& model, bool holdOut) {
  std::vector<support::LabelledFace> subjects;
  for (const char* folder : {"portraits/", "everyday/", "studio/"}) {
    const support::Split split = holdOut ? support::Split::kTrain : support::Split::kVal;
    for (const support::LabelledFace& face : support::FacesIn(folder, split)) {
      // When holding out, these are the people that Run took away from training, by the same test.
      if (!face.points.empty() && face.pose() == support::Pose::kFrontal &&
          (!holdOut || IsHeldOut(face))) {
        subjects.push_back(face);
      }
    }
  }
  // The trained later stages after the built-in first one tell the stages apart.
  LandmarkModel hybrid = model.View();
  hybrid.stage1 = kBuiltInModel.stage1;
  const LandmarkModel models[] = {model.View(), kBuiltInModel, hybrid};
  constexpr const char* kModelNames[] = {"trained", "built-in", "built-in 1"};
  constexpr int kModels = std::size(models);
  // By model; the three starts at all levels, then the main road after levels 1, 2 and 3, its
  // start, and the main road on the picture rolled by 30 and by 45 degrees, either way by turns.
  constexpr int kRolls[] = {30, 45};
  // Columns 0 to 2 are the three starts, 3 to 5 levels 1 to 3 from the full start, 6 the start
  // itself, then one for each roll. The printed headings follow this order and must change with
  // it.
  constexpr int kUprightColumns = kStartKinds + 4;
  constexpr int kColumns = kUprightColumns + std::size(kRolls);
  double errors[kModels][kColumns] = {};
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) {
    const GreyFace upright = LoadGreyFace(subjects[i]);
    std::vector<GreyFace> rolled;
    for (const int roll : kRolls) rolled.push_back(RolledGreyFace(upright, i % 2 ? roll : -roll));
    for (int m = 0; m < kModels; ++m) {
      for (int column = 0; column < kColumns; ++column) {
        const GreyFace& face =
            column < kUprightColumns ? upright : rolled[column - kUprightColumns];
        const ConstGrayView image = PlaneOf(*face.grey.image(), 0);
        const int kind = column < kStartKinds ? column : 0;
        const int level = column < kStartKinds || column >= kUprightColumns
                              ? kStageCount
                              : column - kStartKinds + 1;
        Face state;
        state.record = RecordOf(face.label, static_cast<Start>(kind));
        const FaceFitter fitter(DefaultHeap(), models[m], image, {.level = level});
        // The start column shows the placed mean shape before any stage has run, so no fit is made
        // and the level chosen above has no effect.
        if (column == kUprightColumns - 1) {
          InitShape(state, models[m].stage1.meanShape, false);
        } else if (fitter.Fit(state) != Status::kOk || !state.fit) {
          continue;
        }
        Shape points;
        std::ranges::transform(state.fit->shape, points.begin(), RoundToPixel);
        const double error = PointError(points, face.label, EyeAndLipPoints()) / subjects.size();
#pragma omp atomic
        // Threads handle different faces but add to the same cells.
        errors[m][column] += error;
      }
    }
  }
  std::printf("\n%zu %s frontal faces, error of the eyes and outer lips over the eye distance:\n",
              subjects.size(), holdOut ? "held-out train" : "val");
  std::printf("%-12s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "model", "eyes+mouth", "eyes", "box",
              "stage 1", "2", "3", "start", "roll 30", "roll 45");
  for (int m = 0; m < kModels; ++m) {
    std::printf("%-12s", kModelNames[m]);
    for (int column = 0; column < kColumns; ++column)
      std::printf(" %8.2f%%", 100 * errors[m][column]);
    std::printf("\n");
  }
}

int Run(const Options& options) {
  if (!support::HaveFaces()) {
    std::fputs(support::MissingFaces("train_landmarks").c_str(), stderr);
    return support::kExitSkipped;
  }
  std::vector<support::LabelledFace> subjects = TrainingSubjects();
  // Taken out before the copies are made, so no copy of a held-out person reaches the training.
  if (options.holdOut) std::erase_if(subjects, IsHeldOut);
  std::printf("%zu train faces, %d copies each\n", subjects.size(), options.augment.copies);
  const std::vector<TrainingFace> faces = MakeTrainingFaces(subjects, options.augment);

  MeasureBuiltIn(faces);
  TrainedModel model = EmptyModel();
  TrainMeanShape(faces, model);
  // The frames depend on the mean shape alone, so they can be made for all levels before any stage
  // is trained.
  TrainFrame(model, 1, model.reference1, model.centroid1);
  for (int level = 2; level <= 4; ++level) {
    TrainFrame(model, level, model.stages[level - 2].reference, model.stages[level - 2].centroid);
  }
  TrainStage1(faces, options, model);
  for (int level = 2; level <= 4; ++level) {
    TrainRefinement(faces, level, options, model);
    if (level == 2) TrainPoseReadouts(faces, model);
  }
  // Written before the comparison, so the tables are already on disk while that runs. Without an
  // output folder the run trains and measures, but leaves no tables.
  if (!options.output.empty()) {
    WriteTables(model, options.output, options.command);
    std::printf("wrote %s\n", options.output.c_str());
  }
  if (options.compare) Compare(model, options.holdOut);
  return 0;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Trains the landmark model on the train split.");
  app.add_option("--output", options.output, "Folder for stage1.inc to stage4.inc");
  app.add_option("--copies", options.augment.copies, "Copies of each face")
      ->check(CLI::PositiveNumber);
  app.add_option("--seed", options.augment.seed);
  app.add_option("--roll", options.augment.maxRoll, "The most that copies are turned, in degrees")
      ->check(CLI::PositiveNumber);
  app.add_option("--ridge", options.ridge,
                 "Of the regressions, against their inputs' mean power; 0 chooses");
  app.add_option("--increment-ridge", options.incrementRidge, "The same for the increment matrix");
  app.add_option("--detector-samples", options.detectorSamples, "Faces for each point detector")
      ->check(CLI::PositiveNumber);
  app.add_option("--detector-pool", options.detectorPool, "Rectangle tests to choose from")
      ->check(CLI::PositiveNumber);
  bool noComparison = false;
  app.add_flag("--no-compare", noComparison, "Skip the comparison on val");
  app.add_flag("--hold-out", options.holdOut,
               "Train without a tenth of the people, and compare on their frontal faces");
  CLI11_PARSE(app, argc, argv);
  options.compare = !noComparison;
  // Line buffering shows the progress of a long run as it goes, even through a pipe. It has to be
  // set before anything is printed to stdout.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A fixed name instead of argv[0], so that the tables don't change with the path the program was
  // started from. The arguments are joined by spaces, without quotes.
  options.command = "train_landmarks";
  for (int i = 1; i < argc; ++i) options.command += std::string(" ") + argv[i];
  return mirel::tools::Run(options);
}
