/*
 * Turns labelled photographs into grey training pictures with exact points and deliberately
 * inexact detection results. TrainingSubjects picks the labels, then MakeTrainingFaces loads each
 * photograph once and has MakeCopy draw the variations. The random numbers depend on the seed and
 * the subject's index, not on the thread, so a run can be repeated; reordering the subjects or
 * adding a draw changes the set.
 */
#include "tools/landmarks/training_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/canvas.h"
#include "support/random.h"

namespace mirel::tools {
namespace {

using namespace support;
using landmarks::kPointCount;

// The README's pairs that mirroring exchanges, among the 62 points.
constexpr int kMirrorPairs[][2] = {
    {0, 6},   {1, 11},  {2, 10},  {3, 9},   {4, 8},   {5, 7},   {12, 18}, {13, 23}, {14, 22},
    {15, 21}, {16, 20}, {17, 19}, {27, 31}, {28, 30}, {32, 38}, {33, 37}, {34, 36}, {39, 43},
    {40, 42}, {44, 46}, {47, 61}, {48, 60}, {49, 59}, {50, 58}, {51, 57}, {52, 56}, {53, 55}};

// Q10 keeps ten fraction bits, so 1.5 pixels become 1536. Rounding, unlike a plain cast, does not
// pull values towards zero.
Point ToQ10(Vec2 v) {
  return {static_cast<int32_t>(std::lround(v.x * 1024)),
          static_cast<int32_t>(std::lround(v.y * 1024))};
}

// A 3 by 3 mean over the green channel, which holds the grey value by then. It reads from a copy
// so that pixels already blurred don't feed into their neighbours. Clamping repeats the border, so
// the divisor is 9 even in a corner. A lone 255 on black spreads as nine pixels of 28.
void Blur(Picture& picture) {
  const Picture source = picture;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          sum += source
                     .at(std::clamp(x + dx, 0, picture.width - 1),
                         std::clamp(y + dy, 0, picture.height - 1))
                     .g;
        }
      }
      picture.at(x, y).g = static_cast<uint8_t>(sum / 9);
    }
  }
}

TrainingFace MakeCopy(const Picture& photo, const LabelledFace& label,
                      const AugmentOptions& options, Random& random) {
  const double eyes = random.LogUniform(options.smallestEyes, options.largestEyes);
  const double scale = eyes / label.EyeDistance();
  const double roll = random.Uniform(-options.maxRoll, options.maxRoll);
  const bool mirror = random.Chance(0.5);
  // The | 1 makes the side odd, so that the middle falls on a whole pixel: a face side of 100
  // after scaling gives 260, then 261, with its middle at 130.
  const int side = static_cast<int>(std::ceil(label.side * scale * 2.6)) | 1;
  const Vec2 middle = {(side - 1) / 2.0, (side - 1) / 2.0};
  // The picture and the labelled points all go through this one map, which keeps them aligned.
  Similarity map = {label.centre, middle + random.Offset(0.03 * eyes), scale, roll};
  Picture picture = Warp(photo, map, side, side);

  TrainingFace face;
  face.width = side;
  face.height = side;
  std::vector<Vec2> points(kPointCount);
  for (int i = 0; i < kPointCount; ++i) points[i] = map(label.points[i]);
  Vec2 firstEye = map(label.leftEye);
  Vec2 secondEye = map(label.rightEye);
  Vec2 mouth = map(label.mouth);
  double yaw = label.yaw.value_or(0);
  if (mirror) {
    for (int y = 0; y < side; ++y) std::reverse(&picture.at(0, y), &picture.at(0, y) + side);
    // Matches the row reversal above: with a side of 261, column 0 goes to 260.
    const auto flip = [&](Vec2 v) { return Vec2{side - 1 - v.x, v.y}; };
    for (Vec2& point : points) point = flip(point);
    // Flipping moves a point to the other side of the face, so its index must change too. Points
    // on the midline, such as 29 and 54, have no pair and keep theirs.
    for (const auto& pair : kMirrorPairs) std::swap(points[pair[0]], points[pair[1]]);
    // The eyes trade places as they flip, so the line from first to second still runs the same way
    // across the picture. Otherwise `across` would reverse below and `down` would point up. The
    // temporary holds the new first eye until the old one has been read.
    const Vec2 left = flip(secondEye);
    secondEye = flip(firstEye);
    firstEye = left;
    mouth = flip(mouth);
    yaw = -yaw;
  }
  const double gain = random.Chance(0.3) ? random.Uniform(0.35, 0.8) : 1.0;
  const double gamma = random.Chance(0.3) ? random.Uniform(0.7, 1.6) : 1.0;
  for (Rgba& pixel : picture.pixels) {
    const double luma = (0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b) / 255;
    // The grey value goes into green, where Blur and the copy into face.pixels read it. A gamma
    // above 1 darkens the middle tones and one below 1 lightens them. A luma of 0.5 with gain 0.5
    // and gamma 1 gives 63.
    pixel.g = static_cast<uint8_t>(std::clamp(255 * gain * std::pow(luma, gamma), 0.0, 255.0));
  }
  if (random.Chance(0.3)) Blur(picture);
  face.pixels.resize(picture.pixels.size());
  std::ranges::transform(picture.pixels, face.pixels.begin(), &Rgba::g);
  for (int i = 0; i < kPointCount; ++i) face.truth[i] = ToQ10(points[i]);

  // As rough as detection, which on the train faces puts the eyes some 3% of their distance too
  // far apart and the mouth 8% too low, give or take 4% and 12%.
  const double distance = Length(secondEye - firstEye);
  // Unit vectors along the eye line and at a right angle to it, so the errors turn with the face
  // and scale with the eye distance. With 100 pixels between the eyes, the mouth's mean of 0.085
  // is 8.5 pixels along `down`.
  const Vec2 across = (secondEye - firstEye) * (1 / distance);
  const Vec2 down = {-across.y, across.x};
  const auto rough = [&](Vec2 point, double alongMean, double alongDeviation, double downMean,
                         double downDeviation) {
    return Round(point + across * (distance * (alongMean + random.Noise(alongDeviation))) +
                 down * (distance * (downMean + random.Noise(downDeviation))));
  };
  const Vec2 boxMiddle = map(label.centre) + random.Offset(0.05 * distance);
  const double boxSide = label.side * scale * random.LogUniform(0.9, 1.1);
  face.record.box = {static_cast<int>(boxMiddle.x - boxSide / 2),
                     static_cast<int>(boxMiddle.y - boxSide / 2), static_cast<int>(boxSide),
                     static_cast<int>(boxSide)};
  // A mirrored face is rolled the other way.
  const double faceRoll = (mirror ? -1 : 1) * (label.roll + roll);
  face.record.roll = static_cast<int>(std::lround(faceRoll + random.Noise(3)));
  face.record.firstEye = rough(firstEye, -0.03, 0.05, 0.01, 0.035);
  face.record.secondEye = rough(secondEye, 0.03, 0.05, 0.01, 0.035);
  face.record.mouth = rough(mouth, 0, 0.06, 0.085, 0.12);
  face.record.id = 1;
  // Yaw is positive when the nose points right; a hint is positive when it points left. The
  // detector sees a turn in few faces below 25 degrees, in a quarter up to 35 and in most beyond.
  face.yaw = -yaw;
  // Mirroring changes only the sign, so the turn is the label's own; a label without yaw counts as
  // 0. For a label of 30 that was mirrored, yaw is -30, face.yaw is 30 and the hint is 20 with a
  // chance of 0.27.
  const double turn = std::abs(yaw);
  const double seen = turn < 20   ? 0.01
                      : turn < 25 ? 0.13
                      : turn < 35 ? 0.27
                      : turn < 40 ? 0.7
                                  : 0.9;
  face.hint1 = random.Chance(seen) ? (yaw > 0 ? -20 : 20) : 0;
  return face;
}

}  // namespace

// Gives the points in the photograph's own pixels, without MakeCopy's map. The label must hold all
// kPointCount points, since the indexing is unchecked.
landmarks::Shape TruthOf(const LabelledFace& face) {
  landmarks::Shape shape;
  for (int i = 0; i < kPointCount; ++i) shape[i] = ToQ10(face.points[i]);
  return shape;
}

std::vector<LabelledFace> TrainingSubjects() {
  std::vector<LabelledFace> subjects;
  for (const char* folder : {"portraits/", "everyday/"}) {
    for (const LabelledFace& face : FacesIn(folder, Split::kTrain)) {
      const Pose pose = face.pose();
      // Labels without points must go, because MakeCopy indexes the points without a test. Poses
      // other than these two are left out as well.
      if (face.points.empty() || (pose != Pose::kFrontal && pose != Pose::kHalfProfile)) continue;
      subjects.push_back(face);
    }
  }
  return subjects;
}

std::vector<TrainingFace> MakeTrainingFaces(const std::vector<LabelledFace>& subjects,
                                            const AugmentOptions& options) {
  // Sized in full beforehand, so that threads write to separate slots and need no lock: with 4
  // copies, subject 3 fills 12 to 15.
  std::vector<TrainingFace> faces(subjects.size() * options.copies);
  int done = 0;
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) {
    const Picture photo = LoadPhotograph(subjects[i].file);
    // One generator for each photograph, carried on from copy to copy, makes the copies differ
    // while staying independent of the other photographs.
    Random random(options.seed, static_cast<uint32_t>(i));
    for (int copy = 0; copy < options.copies; ++copy) {
      faces[i * options.copies + copy] = MakeCopy(photo, subjects[i], options, random);
    }
#pragma omp atomic
    ++done;
    if (done % 500 == 0) std::fprintf(stderr, "  %d of %zu photographs\n", done, subjects.size());
  }
  return faces;
}

}  // namespace mirel::tools
