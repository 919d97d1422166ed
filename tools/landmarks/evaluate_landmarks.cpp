// Measures the landmarks on the val faces that have points: the error of each path and of each
// stage, and how many results make-up can use. --overlays draws the points on the faces.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "engine/faces.h"
#include "mirel/engine.h"
#include "state/face_entry.h"
#include "support/canvas.h"
#include "support/portrait.h"
#include "tools/landmarks/landmark_faces.h"
#include "tools/support/evaluation.h"

namespace mirel::tools {
namespace {

using namespace support;
using landmarks::kPointCount;

// What --check insists on: a little above what the built-in model reaches (2.17%, 3.19%, 3.21% and,
// from detection, 2.32%, 1.92% and 3.84%), so that only a model that got clearly worse fails.
constexpr double kMaxPortraitEyeLipError = 0.025;
constexpr double kMaxEverydayEyeLipError = 0.035;
constexpr double kMaxPortraitError = 0.035;
// Applied to the frontal portraits twice: to the results from the labelled eyes and mouth, and to
// those from detection.
constexpr double kMinPlausibleShare = 0.97;
// How much worse the eye-guided and box-only paths may be than the main road on the same
// portraits: at a main error of 2% they may reach 3%.
constexpr double kMaxPathRatio = 1.5;
// Holds for portraits and studio alike; everyday faces have the looser limit below.
constexpr double kMaxDetectedEyeLipError = 0.026;
constexpr double kMaxDetectedEverydayError = 0.04;

// The smallest side of a shape's bounding square at which stages 2, 3 and 4 run.
constexpr int kStageSides[] = {0, 48, 64, 128, 256};

// These strings also serve as the values of Outcome::folder and as the map keys in Run, so the
// trailing slash must stay the same wherever a folder is named.
constexpr const char* kFolders[] = {"portraits/", "everyday/", "studio/"};

// The frontal faces of these folders are also measured turned in the picture by these rolls,
// clockwise in degrees, from what detection finds on the turned picture.
constexpr const char* kRolledFolders[] = {"portraits/", "everyday/"};
// Roll 0 goes through the same warp and enlarged canvas as the others, so its row can differ from
// the upright figures.
constexpr int kRolls[] = {-45, -30, -15, 0, 15, 30, 45};
constexpr size_t kRollCount = std::size(kRolls);

// What --check insists on for them, by folder: a little beyond what the built-in model reaches from
// detection over all the rolls and at the worst of them, and a little under the share of faces that
// detection finds and the model fits (see the README). One face that detection misleads moves a
// roll's mean by half a point.
struct RolledLimits {
  // Upper limit on the average of the per-roll errors.
  double meanError;
  // Upper limit on the error of every single roll.
  double worstError;
  // Lower limit on the average of the per-roll found shares.
  double meanFound;
  // Lower limit on the found share of every single roll.
  double leastFound;
};
// In the order of kRolledFolders, as ReportRolled indexes both arrays with the same number.
constexpr RolledLimits kRolledLimits[] = {{0.029, 0.036, 0.93, 0.92}, {0.048, 0.07, 0.82, 0.77}};

struct Options {
  EvaluationFlags flags;
  // At the default of 0 no face is drawn, even when a folder for overlays is given.
  int limit = 0;
  std::string overlays;
};

struct Mean {
  double sum = 0;
  int count = 0;
  void Add(double value) {
    sum += value;
    ++count;
  }
  // An empty mean reads 0, which passes the upper limits on errors and fails the lower limits on
  // shares. Where that matters, the caller has to look at `count`.
  double value() const { return count == 0 ? 0 : sum / count; }
};

// One face turned by one roll.
struct RolledOutcome {
  bool found = false;         // By detection, and fitted.
  double eyeLip = 0;          // From detection.
  double eyeError = 0;        // Of the detected eyes, over the eye distance.
  double rollError = 0;       // Of the detected eye line, in degrees.
  double labelledEyeLip = 0;  // From the labelled eyes and mouth on the same picture.
};

// Errors of one face, all on the same picture unless rolled.
struct Outcome {
  std::string folder;
  bool frontal = false;
  // Indexed by level, 1 to 4; entry 0 stays unused here and in the next two arrays.
  double eyeLip[5] = {};  // Of the main road after each level.
  double all[5] = {};
  bool reached[5] = {};  // Whether the face was large enough for that level.
  bool found = false;    // By detection.
  // This and detectedPlausible are reported only where `found` is set.
  double detectedEyeLip = 0;
  bool detectedPlausible = false;
  double eyesEyeLip = 0;
  double boxEyeLip = 0;
  bool plausible = false;
  bool rolledToo = false;
  // In the order of kRolls, and filled only when rolledToo is set.
  std::array<RolledOutcome, kRollCount> rolled = {};
};

// The points must not be empty. The 1 makes the side count pixels: x from 10 to 73 gives 64, which
// is just enough for stage 2.
int BoundingSide(std::span<const Point> points) {
  const auto [left, right] = std::ranges::minmax(points, {}, &Point::x);
  const auto [top, bottom] = std::ranges::minmax(points, {}, &Point::y);
  return std::max(right.x - left.x, bottom.y - top.y) + 1;
}

bool IsPlausible(const LandmarkResult& result, const LabelledFace& label, const Frame& grey) {
  std::array<Point, kInternalPointCount> internal = {};
  // The model's points fill the front of the larger array, and the rest stays zero.
  std::ranges::copy(result.points, internal.begin());
  // The remaining face data come from the label, even for a result that started from detection, so
  // the two plausibility figures differ by the points alone.
  EngineFace face = DetectedFace(label, 1, grey.width(), grey.height());
  // The face borrows this local array, so it must outlive the check below, as must `storage`.
  face.internalPoints = internal.data();
  face.pointCount = FACE_POINT_COUNT;
  const Size size = {grey.width(), grey.height()};
  std::array<Point, FACE_POINT_COUNT> storage;
  const FaceEntry entry = MakeFaceEntry(BuildBeautifierFace(face, size), storage);
  return AreLandmarksPlausible(entry, {}, size);
}

// What ZelDetectFaces reports of the labelled face, as the engine hands it to the library. The
// detector keeps process-wide records, so one thread detects at a time.
std::optional<landmarks::LandmarkFaceRecord> DetectedRecord(const GreyFace& face) {
  Engine* engine = nullptr;
  // A failed engine, a failed detection and a picture without a matching face all end in nullopt,
  // which the callers count as not found.
  if (ZelEngineCreate2(&DefaultHeap(), &engine) != STATUS_OK) return std::nullopt;
  const Frame colour(face.picture);
  EngineFace* faces = nullptr;
  int32_t count = 0;
  int32_t status = STATUS_OK;
#pragma omp critical(detection)
  status = ZelDetectFaces(engine, colour.image(), &faces, &count);
  std::optional<landmarks::LandmarkFaceRecord> record;
  if (status == STATUS_OK) {
    for (const EngineFace& found : std::span(faces, count)) {
      // The first face that matches the label wins, and other people in the picture are passed
      // over.
      if (record || !face.label.IsFoundBy(found.rect)) continue;
      record = landmarks::LandmarkFaceRecord{.box = found.rect,
                                             .firstEye = found.leftEye,
                                             .secondEye = found.rightEye,
                                             .id = 1,
                                             .mouth = found.mouth,
                                             .hint1 = found.view};
    }
    // The set goes back to the engine that made it, so this has to come after the record is filled
    // and before ZelDestroy.
    ZelDestroyFaceSet(engine, faces, count);
  }
  ZelDestroy(engine);
  return record;
}

void DrawPoints(Picture& picture, std::span<const Point> points, Rgba colour, double radius) {
  for (const Point point : points) DrawDot(picture, ToVec2(point), radius, colour);
}

// With y pointing down, a positive angle is clockwise, as in kRolls: the vector (1, 1) gives 45.
double Degrees(Vec2 vector) { return std::atan2(vector.y, vector.x) * 180 / std::numbers::pi; }

// Measures the labelled start first, so that its error is there even when detection finds nothing
// and the other fields keep their zeros.
RolledOutcome MeasureRolled(const GreyFace& face) {
  const LabelledFace& label = face.label;
  RolledOutcome outcome;
  outcome.labelledEyeLip =
      PointError(DetectOne(*face.grey.image(), RecordOf(label, Start::kEyesAndMouth)).points, label,
                 EyeAndLipPoints());
  const auto detected = DetectedRecord(face);
  if (!detected) return outcome;
  const LandmarkResult result = DetectOne(*face.grey.image(), *detected);
  outcome.found = result.status == Status::kOk;
  // Computed even when the fit failed; ReportRolled leaves such values out by looking at `found`.
  outcome.eyeLip = PointError(result.points, label, EyeAndLipPoints());
  const Vec2 first = ToVec2(detected->firstEye);
  const Vec2 second = ToVec2(detected->secondEye);
  // The mean miss of the two eyes: 3 and 5 pixels at an eye distance of 100 give 0.04.
  outcome.eyeError =
      (Length(first - label.leftEye) + Length(second - label.rightEye)) / 2 / label.EyeDistance();
  // The remainder brings the difference into -180 to 180, so lines at 179 and -179 degrees differ
  // by 2 degrees, not by 358.
  outcome.rollError =
      std::remainder(Degrees(second - first) - Degrees(label.rightEye - label.leftEye), 360);
  return outcome;
}

// Runs every path on one face. Several threads call this at once, each with its own index, and it
// changes nothing shared but the overlay file named after that index.
Outcome Measure(const LabelledFace& subject, const Options& options, int index) {
  const GreyFace face = LoadGreyFace(subject);
  const LabelledFace& label = face.label;
  Outcome outcome;
  outcome.frontal = label.pose() == Pose::kFrontal;
  for (const char* folder : kFolders) {
    if (label.IsIn(folder)) outcome.folder = folder;
  }
  const landmarks::LandmarkFaceRecord main = RecordOf(label, Start::kEyesAndMouth);
  LandmarkResult result;
  int side = 0;
  for (int level = 1; level <= 4; ++level) {
    // `side` still holds the size of the shape from the level before, which decides whether this
    // stage has enough pixels: a side of 120 after level 2 leaves level 3, which needs 128,
    // unreached. Level 1 has no shape before it and counts as reached.
    outcome.reached[level] = level == 1 || side >= kStageSides[level];
    // Each level starts afresh from the same record, so the errors show what the model gives when
    // it stops there. After the loop `result` is that of level 4, which the plausibility check and
    // the overlay use.
    result = DetectOne(*face.grey.image(), main, level);
    outcome.eyeLip[level] = PointError(result.points, label, EyeAndLipPoints());
    outcome.all[level] = PointError(result.points, label, AllPoints());
    side = BoundingSide(result.points);
  }
  outcome.plausible = IsPlausible(result, label, face.grey);
  // Without a matching face, `found` stays false and the detected errors stay 0.
  if (const auto detected = DetectedRecord(face)) {
    const LandmarkResult fromDetection = DetectOne(*face.grey.image(), *detected);
    outcome.found = fromDetection.status == Status::kOk;
    outcome.detectedEyeLip = PointError(fromDetection.points, label, EyeAndLipPoints());
    outcome.detectedPlausible = IsPlausible(fromDetection, label, face.grey);
  }
  const LandmarkResult eyes = DetectOne(*face.grey.image(), RecordOf(label, Start::kEyes));
  const LandmarkResult box = DetectOne(*face.grey.image(), RecordOf(label, Start::kBox));
  outcome.eyesEyeLip = PointError(eyes.points, label, EyeAndLipPoints());
  outcome.boxEyeLip = PointError(box.points, label, EyeAndLipPoints());
  outcome.rolledToo = outcome.frontal && std::ranges::any_of(kRolledFolders, [&](const char* f) {
                        return outcome.folder == f;
                      });
  // Each roll turns the upright picture, not the last turned one, so the blur of resampling does
  // not add up.
  for (size_t r = 0; outcome.rolledToo && r < kRollCount; ++r) {
    outcome.rolled[r] = MeasureRolled(RolledGreyFace(face, kRolls[r]));
  }

  if (!options.overlays.empty() && index < options.limit) {
    Picture picture = face.grey.ToPicture();
    std::vector<Point> labelled;
    // The labels belong to the scaled copy, so they and the result share the coordinates of the
    // grey picture.
    for (int i = 0; i < kPointCount; ++i) labelled.push_back(Round(label.points[i]));
    // Grows with the face: an eye distance of 120 gives 2 pixels, and below 90 the radius stays at
    // 1.5.
    const double radius = std::max(1.5, label.EyeDistance() / 60);
    DrawPoints(picture, labelled, kGreen, radius);
    DrawPoints(picture, result.points, kRed, radius);
    // A square of twice the face's side about its centre, cut to the picture: centre 100 and side
    // 80 span 20 to 180.
    const Rect crop =
        Intersect({static_cast<int>(label.centre.x - label.side),
                   static_cast<int>(label.centre.y - label.side), static_cast<int>(2 * label.side),
                   static_cast<int>(2 * label.side)},
                  {0, 0, picture.width, picture.height});
    char name[64];
    std::snprintf(name, sizeof name, "/%03d.png", index);
    SavePicture(Crop(picture, crop), options.overlays + name);
  }
  return outcome;
}

std::vector<LabelledFace> Subjects() {
  std::vector<LabelledFace> subjects;
  for (const char* folder : kFolders) {
    for (const LabelledFace& face : FacesIn(folder, Split::kVal)) {
      const Pose pose = face.pose();
      // Half-profile faces make up the "turned" rows; faces turned further are left out.
      if (face.points.empty() || (pose != Pose::kFrontal && pose != Pose::kHalfProfile)) continue;
      subjects.push_back(face);
    }
  }
  return subjects;
}

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

// Prints the rolled faces of each folder and says whether they are within the limits.
bool ReportRolled(std::span<const Outcome> outcomes) {
  std::printf(
      "\nfrontal faces turned in the picture by `roll` degrees clockwise: found and given points "
      "by detection,\nfrom there, the median error of the detected eyes and the mean one of their "
      "line, and from the labelled eyes and mouth:\n");
  std::printf("%-11s %5s %5s %6s %9s %10s %10s %9s\n", "folder", "roll", "faces", "found",
              "detected", "eyes", "eye line", "labelled");
  bool good = true;
  for (size_t f = 0; f < std::size(kRolledFolders); ++f) {
    const RolledLimits& limits = kRolledLimits[f];
    // These average the rows, not the faces, so each roll counts the same however many faces were
    // found at it.
    Mean meanError, meanFound;
    for (size_t r = 0; r < kRollCount; ++r) {
      Mean found, error, roll, labelled;
      std::vector<double> eyes;
      for (const Outcome& o : outcomes) {
        if (!o.rolledToo || o.folder != kRolledFolders[f]) continue;
        const RolledOutcome& rolled = o.rolled[r];
        // Adds 1 or 0, so the mean is the share of faces found.
        found.Add(rolled.found);
        labelled.Add(rolled.labelledEyeLip);
        // Errors from detection cover the found faces, while the labelled error above covers them
        // all, so the two columns can rest on different faces.
        if (!rolled.found) continue;
        error.Add(rolled.eyeLip);
        eyes.push_back(rolled.eyeError);
        // The absolute value keeps errors to the left and to the right from cancelling out.
        roll.Add(std::abs(rolled.rollError));
      }
      std::printf("%-11s %5d %5d %5.0f%% %8.2f%% %9.2f%% %8.1f deg %7.2f%%\n", kRolledFolders[f],
                  kRolls[r], found.count, 100 * found.value(), 100 * error.value(),
                  100 * Median(eyes), roll.value(), 100 * labelled.value());
      meanError.Add(error.value());
      meanFound.Add(found.value());
      // A roll at which nothing is found has a mean error of 0 but still fails on its share. The
      // loop goes on after a failure, so the whole table is printed.
      good = good && found.value() >= limits.leastFound && error.value() <= limits.worstError;
    }
    std::printf("%-11s %5s %5s %5.0f%% %8.2f%%\n", kRolledFolders[f], "all", "",
                100 * meanFound.value(), 100 * meanError.value());
    good = good && meanFound.value() >= limits.meanFound && meanError.value() <= limits.meanError;
  }
  return good;
}

int Run(const Options& options) {
  const std::vector<LabelledFace> subjects = Subjects();
  // Sized before the loop so that each thread writes its own element without a lock, and the
  // tables come out in the order of the subjects.
  std::vector<Outcome> outcomes(subjects.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) {
    outcomes[i] = Measure(subjects[i], options, static_cast<int>(i));
  }

  std::printf(
      "eyes+lips: points 12-23 and 32-43; all: the 62; the mean distance over the eye "
      "distance.\nDetected: from what ZelDetectFaces reports, on the faces it finds; the "
      "others from the labelled eyes, mouth and box.\n\n");
  std::printf("%-11s %-8s %5s %6s %9s %10s %9s %8s %10s %9s %9s\n", "folder", "pose", "faces",
              "found", "detected", "plausible", "labelled", "all", "eye-guided", "box-only",
              "plausible");
  // Hold the frontal figures alone, for the limits below. A folder without such faces yields an
  // empty Mean when looked up.
  std::map<std::string, Mean> detected, detectedPlausible, eyeLip, all, plausible, eyesPath,
      boxPath;
  for (const char* folder : kFolders) {
    for (const bool frontal : {true, false}) {
      Mean f, d, dp, e, a, g, b, p;
      for (const Outcome& o : outcomes) {
        if (o.folder != folder || o.frontal != frontal) continue;
        f.Add(o.found);
        // The error and plausibility from detection are averaged over the faces found, so they
        // have to be read next to the found share.
        if (o.found) {
          d.Add(o.detectedEyeLip);
          dp.Add(o.detectedPlausible);
        }
        e.Add(o.eyeLip[4]);
        a.Add(o.all[4]);
        g.Add(o.eyesEyeLip);
        b.Add(o.boxEyeLip);
        p.Add(o.plausible);
      }
      if (e.count == 0) continue;
      std::printf(
          "%-11s %-8s %5d %5.0f%% %8.2f%% %9.1f%% %8.2f%% %7.2f%% %9.2f%% %8.2f%% %8.1f%%\n",
          folder, frontal ? "frontal" : "turned", e.count, 100 * f.value(), 100 * d.value(),
          100 * dp.value(), 100 * e.value(), 100 * a.value(), 100 * g.value(), 100 * b.value(),
          100 * p.value());
      if (!frontal) continue;
      detected[folder] = d;
      detectedPlausible[folder] = dp;
      eyeLip[folder] = e;
      all[folder] = a;
      eyesPath[folder] = g;
      boxPath[folder] = b;
      plausible[folder] = p;
    }
  }

  std::printf("\nfrontal faces after each stage, on the faces large enough for it:\n");
  std::printf("%-6s %5s %12s %12s %12s %12s\n", "stage", "faces", "eyes+lips", "before", "all 62",
              "before");
  bool everyStageHelps = true;
  for (int level = 1; level <= 4; ++level) {
    Mean e, eb, a, ab;
    for (const Outcome& o : outcomes) {
      if (!o.frontal || !o.reached[level]) continue;
      e.Add(o.eyeLip[level]);
      a.Add(o.all[level]);
      // The error before a stage is taken on the same faces as the error after it; otherwise small
      // faces that never reach the stage would skew the comparison. Level 1 has nothing before it
      // and prints 0.
      if (level > 1) {
        eb.Add(o.eyeLip[level - 1]);
        ab.Add(o.all[level - 1]);
      }
    }
    std::printf("%-6d %5d %11.2f%% %11.2f%% %11.2f%% %11.2f%%\n", level, e.count, 100 * e.value(),
                100 * eb.value(), 100 * a.value(), 100 * ab.value());
    // A stage that no face reaches compares 0 with 0 and so counts as not helping.
    if (level > 1 && e.value() >= eb.value()) everyStageHelps = false;
  }
  const bool rolledGood = ReportRolled(outcomes);
  // Without --check the tables are the whole result, and the exit code does not depend on the
  // figures.
  if (!options.flags.check) return 0;

  const double mainError = eyeLip["portraits/"].value();
  // From detection, on the faces that it finds.
  const bool detectedGood = detected["portraits/"].count == 0 ||
                            (detected["portraits/"].value() <= kMaxDetectedEyeLipError &&
                             detected["studio/"].value() <= kMaxDetectedEyeLipError &&
                             detected["everyday/"].value() <= kMaxDetectedEverydayError &&
                             detectedPlausible["portraits/"].value() >= kMinPlausibleShare);
  // If detection finds no frontal portrait, detectedGood holds without its limits being compared,
  // but rolledGood still demands a found share at each roll.
  const bool good = everyStageHelps && detectedGood && rolledGood &&
                    mainError <= kMaxPortraitEyeLipError &&
                    eyeLip["everyday/"].value() <= kMaxEverydayEyeLipError &&
                    all["portraits/"].value() <= kMaxPortraitError &&
                    plausible["portraits/"].value() >= kMinPlausibleShare &&
                    eyesPath["portraits/"].value() <= kMaxPathRatio * mainError &&
                    boxPath["portraits/"].value() <= kMaxPathRatio * mainError;
  std::printf("%s\n", good ? "within the limits" : "outside the limits");
  return good ? 0 : 1;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures the landmarks on the val faces that have points.");
  mirel::tools::AddEvaluationFlags(app, options.flags,
                                   "Fail when the figures are outside their limits", false);
  app.add_option("--overlays", options.overlays, "Folder for PNGs of the points on the faces");
  app.add_option("--count", options.limit, "How many faces to draw");
  // CLI11 fills `options` when it parses, so the lambda must refer to the variable; a copy made
  // here would hold the defaults.
  return mirel::tools::RunEvaluation(app, argc, argv, [&] { return mirel::tools::Run(options); });
}
