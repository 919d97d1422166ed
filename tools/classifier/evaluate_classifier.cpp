// Measures age and gender on the frontal faces of the val split, from the eyes that detection
// reports (or, with --eyes labels, from the labelled ones). With --check it fails when the figures
// fall clearly below what the built-in model reaches.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "engine/engine.h"
#include "engine/faces.h"
#include "engine/requests.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "support/portrait.h"
#include "tools/classifier/scoreboard.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;

struct Options {
  bool labelledEyes = false;
  bool check = false;
  int every = 1;  // Takes one face in so many.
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

// The eyes that detection reports of this face, if it finds it.
std::optional<EngineFace> Detect(const support::Frame& frame, const LabelledFace& label) {
  Engine* engine = nullptr;
  if (ZelEngineCreate(&engine) != STATUS_OK) throw std::runtime_error("no engine");
  EngineFace* faces = nullptr;
  int32_t count = 0;
  std::optional<EngineFace> found;
  if (ZelDetectFaces(engine, frame.image(), &faces, &count) == STATUS_OK) {
    for (int i = 0; i < count && !found; ++i) {
      if (label.IsFoundBy(faces[i].rect)) found = faces[i];
    }
  }
  ZelDestroyFaceSet(engine, faces, count);
  ZelDestroy(engine);
  if (found) found->points = found->internalPoints = nullptr;
  return found;
}

struct Tally {
  Scoreboard scoreboard;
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
                           : Detect(frame, label);
  if (!engineFace) return;
  ++tally.found;

  std::array<Point, kInternalPointCount> points = {};
  engineFace->internalPoints = points.data();
  engineFace->pointCount = FACE_POINT_COUNT;
  EngineObject engine(DefaultHeap());
  if (ClassifyFaces(engine, *frame.image(), {&*engineFace, 1}) != Status::kOk) return;
  const Point classes = points.back();
  tally.scoreboard.Add(Labels::Of(face), classes.x, classes.y);
}

// Below these the model has clearly lost what it reached; see the README for its figures.
bool MeetsTheFloor(const Tally& tally) {
  const Scoreboard& board = tally.scoreboard;
  using Genderless = Scoreboard::Genderless;
  const double gender = board.GenderAccuracy(GENDER_FEMALE | GENDER_MALE, Genderless::kWrong);
  return board.MeanAgeRecall() >= 60 && board.ChildrenSpared() >= 70 && gender >= 70;
}

int Run(const Options& options) {
  if (!support::HaveFaces()) return support::kExitSkipped;
  Tally tally;
  int seen = 0;
  for (const LabelledFace& face : support::FacesIn("", support::Split::kVal)) {
    if (face.pose() != support::Pose::kFrontal || !Labels::Of(face).IsScored()) continue;
    if (face.IsIn("scenes/") || seen++ % options.every != 0) continue;
    Measure(face, options, tally);
  }
  std::printf("%d frontal val faces, %d found by detection (%.1f%%)\n", tally.faces, tally.found,
              100.0 * tally.found / std::max(tally.faces, 1));
  tally.scoreboard.Print();
  return !options.check || MeetsTheFloor(tally) ? 0 : 1;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures the age and gender classes on the frontal faces of the val split.");
  app.add_flag("--labelled-eyes", options.labelledEyes, "Start from the labelled eyes");
  app.add_flag("--check", options.check, "Fail when the figures fall clearly below the model's");
  app.add_option("--every", options.every, "Take one face in so many")->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  if (options.check && options.every == 1) options.every = 8;
  return mirel::tools::Run(options);
}
