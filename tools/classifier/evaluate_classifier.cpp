// Measures age and gender on the frontal faces of the val split, from the eyes that detection
// reports (or, with --labelled-eyes, from the labelled ones), and how far the detected eyes and
// boxes lie from the labelled ones. With --check it fails when the figures fall clearly below what
// the built-in model reaches. --train measures the train split instead, to see the detector's
// error where the trainer may learn from it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/faces.h"
#include "engine/requests.h"
#include "support/canvas.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "support/picture.h"
#include "support/portrait.h"
#include "tools/classifier/scoreboard.h"
#include "tools/support/evaluation.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;

struct Options {
  EvaluationFlags flags;
  bool labelledEyes = false;
  int every = 1;      // Takes one face in so many.
  std::string sheet;  // Where to write a contact sheet of the faces and their classes.
};

// Crops nearly fill their picture: repeat their edges so that detection has room round the face.
support::LabelledPicture WithRoom(const support::LabelledPicture& source) {
  const support::Vec2 centre = {source.picture.width / 2.0, source.picture.height / 2.0};
  const support::Similarity move = {centre, centre * 2};
  support::LabelledPicture roomy = {
      support::Warp(source.picture, move, source.picture.width * 2, source.picture.height * 2), {}};
  for (const LabelledFace& face : source.faces) roomy.faces.push_back(face.Transformed(move));
  return roomy;
}

// Medians and quartiles of a few quantities, which some far-off eyes do not sway.
class Quartiles {
 public:
  void Add(int i, double value) { values_[i].push_back(value); }
  std::array<double, 3> Of(int i) const {
    std::vector<double> sorted = values_[i];
    std::ranges::sort(sorted);
    if (sorted.empty()) return {};
    const auto at = [&](size_t quarters) { return sorted[(sorted.size() - 1) * quarters / 4]; };
    return {at(1), at(2), at(3)};
  }

 private:
  std::array<std::vector<double>, 5> values_;
};

// The box's width in labelled sides, and each eye's offset along and across the labelled eye
// line, in eye distances.
void AddPlacement(const LabelledFace& label, const EngineFace& found, Quartiles& moments) {
  const support::Vec2 line = label.rightEye - label.leftEye;
  const double squared = label.EyeDistance() * label.EyeDistance();
  const auto along = [&](support::Vec2 v) { return (v.x * line.x + v.y * line.y) / squared; };
  const auto across = [&](support::Vec2 v) { return (v.y * line.x - v.x * line.y) / squared; };
  const support::Vec2 left = support::ToVec2(found.leftEye) - label.leftEye;
  const support::Vec2 right = support::ToVec2(found.rightEye) - label.rightEye;
  moments.Add(0, found.rect.width / label.side);
  moments.Add(1, along(left));
  moments.Add(2, across(left));
  moments.Add(3, along(right));
  moments.Add(4, across(right));
}

void PrintPlacement(const Quartiles& quartiles) {
  const char* names[] = {"box width in labelled sides", "left eye along", "left eye across",
                         "right eye along", "right eye across"};
  for (int i = 0; i < 5; ++i) {
    const auto [lower, median, upper] = quartiles.Of(i);
    std::printf("%s: median %+.3f, quartiles %+.3f %+.3f%s\n", names[i], median, lower, upper,
                i == 0 ? "" : " eye distances");
  }
}

// The face with bars above it for its labelled and given age class, and below for the genders:
// yellow a child, green an adult, blue a senior, magenta female, cyan male, grey none.
support::Picture Thumbnail(const support::LabelledPicture& picture, const Labels& labels,
                           Point classes) {
  constexpr int kSide = 96;
  constexpr int kBar = 8;
  const LabelledFace& face = picture.faces.at(0);
  const support::Similarity map = {
      face.centre, {kSide / 2.0, kSide / 2.0 + kBar}, kSide / face.side, -face.roll};
  support::Picture thumbnail = Warp(picture.picture, map, kSide, kSide + 2 * kBar);
  const auto colour = [](uint32_t value) -> support::Rgba {
    switch (value) {
      case AGE_CHILD: return support::kYellow;
      case AGE_ADULT: return support::kGreen;
      case AGE_SENIOR: return {40, 80, 255};
      case GENDER_FEMALE: return {255, 0, 200};
      case GENDER_MALE: return support::kCyan;
      default: return {128, 128, 128};
    }
  };
  const auto bar = [&](int top, int left, uint32_t value) {
    for (int y = top; y < top + kBar; ++y) {
      for (int x = left; x < left + kSide / 2; ++x) thumbnail.at(x, y) = colour(value);
    }
  };
  bar(0, 0, labels.ageClass());
  bar(0, kSide / 2, classes.x);
  bar(kSide + kBar, 0, labels.genderClass);
  bar(kSide + kBar, kSide / 2, classes.y);
  return thumbnail;
}

struct Tally {
  Scoreboard scoreboard;
  std::vector<support::Picture> thumbnails;
  Quartiles placement;
  int faces = 0;
  int found = 0;
};

void Measure(const LabelledFace& face, const Options& options, Tally& tally) {
  support::LabelledPicture picture = support::LoadLabelled(face);
  if (face.IsIn("crops/")) picture = WithRoom(picture);
  const LabelledFace& label = picture.faces.at(0);
  const support::Frame frame(picture.picture, FORMAT_YUYV);

  ++tally.faces;
  std::optional<EngineFace> engineFace =
      options.labelledEyes ? support::DetectedFace(label, 1, frame.width(), frame.height())
                           : support::FoundFace(frame, label);
  if (!engineFace) return;
  ++tally.found;
  if (!options.labelledEyes) AddPlacement(label, *engineFace, tally.placement);

  std::array<Point, kInternalPointCount> points = {};
  engineFace->internalPoints = points.data();
  engineFace->pointCount = FACE_POINT_COUNT;
  EngineObject engine(DefaultHeap());
  if (ClassifyFaces(engine, *frame.image(), {&*engineFace, 1}) != Status::kOk) return;
  const Point classes = points.back();
  tally.scoreboard.Add(Labels::Of(face), classes.x, classes.y);
  if (!options.sheet.empty())
    tally.thumbnails.push_back(Thumbnail(picture, Labels::Of(face), classes));
}

// A few points below what the built-in model reaches from the detected eyes of one face in four
// (95.6% found, 73.1% mean age recall, 82.5% of children spared, 80.7% gender, 78.7% female and
// 82.0% male), so that a fault shows; see the README for its figures on all the faces.
bool MeetsTheFloor(const Tally& tally) {
  constexpr double kLeastFound = 83;
  constexpr double kLeastAgeRecall = 65;
  constexpr double kLeastChildrenSpared = 72;
  constexpr double kLeastGender = 80;
  constexpr double kLeastEachGender = 78;
  const Scoreboard& board = tally.scoreboard;
  const auto gender = [&](uint32_t genders) {
    return board.GenderAccuracy(genders, Scoreboard::Genderless::kLeftOut);
  };
  return 100.0 * tally.found >= kLeastFound * tally.faces &&
         board.MeanAgeRecall() >= kLeastAgeRecall &&
         board.ChildrenSpared() >= kLeastChildrenSpared &&
         gender(GENDER_FEMALE | GENDER_MALE) >= kLeastGender &&
         std::min(gender(GENDER_FEMALE), gender(GENDER_MALE)) >= kLeastEachGender;
}

int Run(const Options& options) {
  Tally tally;
  int seen = 0;
  const support::Split split = options.flags.split();
  for (const LabelledFace& face : support::FacesIn("", split)) {
    if (face.pose() != support::Pose::kFrontal || !Labels::Of(face).IsScored()) continue;
    if (face.IsIn("scenes/") || seen++ % options.every != 0) continue;
    Measure(face, options, tally);
  }
  std::printf("%d frontal %s faces, %d found by detection (%.1f%%)\n", tally.faces,
              options.flags.train ? "train" : "val", tally.found,
              100.0 * tally.found / std::max(tally.faces, 1));
  if (!options.labelledEyes) PrintPlacement(tally.placement);
  tally.scoreboard.Print();
  if (!options.sheet.empty())
    support::SavePicture(support::ContactSheet(tally.thumbnails, 16), options.sheet);
  return !options.flags.check || MeetsTheFloor(tally) ? 0 : 1;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures the age and gender classes on the frontal faces of the val split.");
  app.add_flag("--labelled-eyes", options.labelledEyes, "Start from the labelled eyes");
  mirel::tools::AddEvaluationFlags(app, options.flags,
                                   "Fail when the figures fall clearly below the model's", true);
  app.add_option("--sheet", options.sheet, "Write the faces with their classes to this picture");
  app.add_option("--every", options.every, "Take one face in so many")->check(CLI::PositiveNumber);
  return mirel::tools::RunEvaluation(app, argc, argv, [&] {
    if (options.flags.check && options.every == 1) options.every = 4;
    return mirel::tools::Run(options);
  });
}
