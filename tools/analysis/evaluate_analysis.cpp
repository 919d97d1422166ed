// Measures face analysis on the studio photographs and the large frontal portraits.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "support/portrait.h"
#include "tools/analysis/overlay.h"
#include "tools/support/evaluation.h"

namespace mirel::tools {
namespace {

using namespace support;

// Applies to the portraits only; studio faces are taken at any size.
constexpr double kMinFaceSide = 256;
constexpr FeatureMask kCoreFeatures =
    FEATURE_EYES_ENLARGEMENT | FEATURE_BLUSH | FEATURE_FACE_SLIMMING;

// What --check insists on.
constexpr double kMinCoreShare = 0.90;
// Shares of the eye distance: with eyes 100 pixels apart, 0.05 allows a mean error of 5 pixels.
constexpr double kMaxLipError = 0.05;
constexpr double kMaxIrisError = 0.05;

struct Options {
  EvaluationFlags flags;
  bool labelled = false;
  bool eyes = false;
  double degrees = 0;
  std::string overlays;
};

// Errors are in eye distances.
struct Outcome {
  // Measure fills these members by position. Swapping lipError and irisError, which have the same
  // type, would still compile but exchange the two figures.
  bool detected = false;
  FeatureMask features = 0;
  std::optional<double> lipError;
  std::optional<double> irisError;
  std::optional<bool> falselyOpen;  // Known for closed mouths.
  Picture overlay;
};

std::vector<LabelledFace> Subjects(Split split) {
  // Studio faces must come first: Run reports them as a prefix of the outcomes.
  std::vector<LabelledFace> subjects = FacesIn("studio/", split);
  for (const LabelledFace& face : FacesIn("portraits/", split)) {
    // LipError and IsFalselyOpen index the labelled points, so portraits without any are left out.
    if (face.pose() == Pose::kFrontal && face.side >= kMinFaceSide && !face.points.empty()) {
      subjects.push_back(face);
    }
  }
  return subjects;
}

std::optional<double> LipError(const EngineFace& face, const LabelledFace& label) {
  // A first lip-curve point with an x of 0 is taken to mean that the curve was not placed, which
  // gives no error instead of a huge one.
  if (face.points == nullptr || face.points[kLipCurvePoints.first].x == 0) return std::nullopt;
  double sum = 0;
  for (int i = kLipCurvePoints.first; i < kLipCurvePoints.end(); ++i) {
    sum += Length(ToVec2(face.points[i]) - label.points[i]);
  }
  // The mean distance per point, over the eye distance: points 3 pixels off on average, with eyes
  // 100 pixels apart, give 0.03.
  return sum / kLipCurvePoints.count / label.EyeDistance();
}

// Whether the lip-curve points open a closed mouth by about the thickness of a lip.
std::optional<bool> IsFalselyOpen(const EngineFace& face, const LabelledFace& label) {
  constexpr int kUpper = 63;
  constexpr int kLower = 66;
  const double labelled = Length(label.points[kUpper] - label.points[kLower]) / label.EyeDistance();
  // With eyes 100 pixels apart, a mouth is closed when its labelled gap is at most 2 pixels, and
  // falsely open when the found gap is over 8. Gaps in between count as not open.
  if (face.points == nullptr || labelled > 0.02) return std::nullopt;
  return Length(ToVec2(face.points[kUpper] - face.points[kLower])) > 0.08 * label.EyeDistance();
}

// Against the middle of each eye, which is where most sitters have their irises.
std::optional<double> IrisError(const FaceCacheRecord& record, const LabelledFace& label) {
  if (!record.irisFound) return std::nullopt;
  const auto error = [&](const IrisResult& iris, Vec2 eye) {
    // The iris centre is relative to the corner of the rectangle it was measured in, while the
    // label is in picture coordinates, so the corner is added first.
    return Length(ToVec2(Origin(record.measuredFor->rect) + iris.irisCenter) - eye);
  };
  return (error(record.firstIris, label.leftEye) + error(record.secondIris, label.rightEye)) / 2 /
         label.EyeDistance();
}

// The labels' boxes, eyes and mouths, given landmarks by ZelAnalyzeFaces on the portrait's engine.
class EyeLabelledFaces {
 public:
  EyeLabelledFaces(const Portrait& portrait, std::span<const LabelledFace> labels)
      : engine_(portrait.engine()), count_(static_cast<int32_t>(labels.size())) {
    const Frame& frame = portrait.original();
    // release() leaves the array to faces_, and the destructor gives it back through
    // ZelDestroyFaceSet.
    faces_ = HeapArray<EngineFace>::Zeroed(DefaultHeap(), count_).release();
    for (int i = 0; i < count_; ++i) {
      // Ids run from 1 and must differ, because Measure finds each face's record by its id.
      faces_[i] = DetectedFace(labels[i], i + 1, frame.width(), frame.height());
    }
    // Analysis reads the pixels, but changes none.
    status_ = ZelAnalyzeFaces(engine_, const_cast<EngineImage*>(frame.image()), faces_, count_);
  }
  EyeLabelledFaces(const EyeLabelledFaces&) = delete;
  EyeLabelledFaces& operator=(const EyeLabelledFaces&) = delete;
  ~EyeLabelledFaces() { ZelDestroyFaceSet(engine_, faces_, count_); }

  std::span<const EngineFace> faces() const {
    // After a failed analysis there are no faces to match, so Measure reports the subject as not
    // detected.
    return status_ == STATUS_OK ? std::span(faces_, count_) : std::span<const EngineFace>();
  }

 private:
  // Borrowed from the portrait, which must outlive this object because the destructor still uses
  // the engine.
  Engine* engine_;
  EngineFace* faces_ = nullptr;
  int32_t count_;
  int32_t status_ = STATUS_OK;
};

Outcome Measure(const Portrait& portrait, std::span<const EngineFace> faces,
                const LabelledFace& label, const Options& options) {
  for (const EngineFace& face : faces) {
    // The first face that matches the label is the one measured; if none does, the default
    // Outcome, with detected false, is returned.
    if (!label.IsFoundBy(face.rect)) continue;
    return {true,
            face.faceFeatures,
            LipError(face, label),
            IrisError(*FindFaceRecord(portrait.beautifier().faceRecords, face.id), label),
            IsFalselyOpen(face, label),
            options.overlays.empty() ? Picture() : DrawAnalysis(portrait, face)};
  }
  return {};
}

Outcome Analyse(const LabelledFace& subject, const Options& options) {
  LabelledPicture source = LoadLabelled(subject);
  if (options.degrees != 0) source = source.Transformed(1, options.degrees);
  // A copy, because the branch for --eyes moves source.faces away while the label is still needed.
  const LabelledFace label = source.faces[0];
  // Tested first, so --eyes wins when --labelled is given too.
  if (options.eyes) {
    // The move leaves source.faces empty, so the portrait starts without labelled faces and
    // EyeLabelledFaces supplies them.
    const std::vector<LabelledFace> labels = std::move(source.faces);
    const Portrait portrait(source, FORMAT_YUYV, Portrait::Faces::kLabelled);
    const EyeLabelledFaces analysed(portrait, labels);
    return Measure(portrait, analysed.faces(), label, options);
  }
  const Portrait portrait(
      source, FORMAT_YUYV,
      options.labelled ? Portrait::Faces::kLabelled : Portrait::Faces::kDetected);
  return Measure(portrait, portrait.faces(), label, options);
}

// A face counts only when it has every bit of `features`; a mask of 0 therefore counts all
// detected faces. For 45 of 50 it prints 90.0% and returns 0.9.
double ReportShare(const char* name, std::span<const Outcome> outcomes, FeatureMask features) {
  const double count = std::ranges::count_if(outcomes, [&](const Outcome& outcome) {
    return outcome.detected && (outcome.features & features) == features;
  });
  std::printf("  %-28s %5.1f%%\n", name, 100 * count / outcomes.size());
  return count / outcomes.size();
}

double ReportError(const char* name, std::span<const Outcome> outcomes,
                   std::optional<double> Outcome::*error) {
  double sum = 0;
  int count = 0;
  for (const Outcome& outcome : outcomes) {
    // A missing error adds nothing to the sum or the count, so undetected faces do not flatter the
    // mean. With no errors at all the result is NaN, which fails the limit in Report.
    sum += (outcome.*error).value_or(0);
    count += (outcome.*error).has_value();
  }
  std::printf("  %-28s %5.2f%% of the eye distance, on %d faces\n", name, 100 * sum / count, count);
  return sum / count;
}

// Returns whether the figures are good enough.
bool Report(const char* title, std::span<const Outcome> outcomes) {
  std::printf("%s: %zu faces\n", title, outcomes.size());
  ReportShare("detected", outcomes, 0);
  ReportShare("both irises", outcomes, FEATURE_EYES_ENLARGEMENT);
  ReportShare("catchlight", outcomes, FEATURE_CATCHLIGHT);
  ReportShare("mouth lines", outcomes, FEATURE_TEETH_WHITENING);
  ReportShare("blush", outcomes, FEATURE_BLUSH);
  ReportShare("slimming", outcomes, FEATURE_FACE_SLIMMING);
  // Needs all three on the same face, so it can be lower than each of their separate shares.
  const double core = ReportShare("irises, blush and slimming", outcomes, kCoreFeatures);
  const double irises = ReportError("iris centres", outcomes, &Outcome::irisError);
  const double lips = ReportError("lip-curve points", outcomes, &Outcome::lipError);
  // An empty falselyOpen equals neither true nor false, so mouths that could not be judged are in
  // neither count.
  std::printf("  %-28s %td, and %td not\n", "closed mouths taken for open",
              std::ranges::count(outcomes, true, &Outcome::falselyOpen),
              std::ranges::count(outcomes, false, &Outcome::falselyOpen));
  return core >= kMinCoreShare && irises <= kMaxIrisError && lips <= kMaxLipError;
}

void SaveOverlays(std::span<const Outcome> outcomes, const std::filesystem::path& folder) {
  constexpr size_t kFacesPerSheet = 16;
  std::filesystem::create_directories(folder);
  for (size_t first = 0; first < outcomes.size(); first += kFacesPerSheet) {
    std::vector<Picture> rows;
    for (size_t i = first; i < std::min(first + kFacesPerSheet, outcomes.size()); ++i) {
      // Undetected faces add an empty picture and so keep their place: outcomes 16 to 31 go into
      // 1.png in the order of the subjects.
      rows.push_back(outcomes[i].overlay);
    }
    SavePicture(ContactSheet(rows, 2), folder / (std::to_string(first / kFacesPerSheet) + ".png"));
  }
}

int Run(const Options& options) {
  const std::vector<LabelledFace> subjects = Subjects(options.flags.split());
  // Sized beforehand, so that each parallel iteration writes only its own element and the order
  // stays that of the subjects.
  std::vector<Outcome> outcomes(subjects.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) outcomes[i] = Analyse(subjects[i], options);

  const size_t studio = std::ranges::count_if(
      subjects, [](const LabelledFace& face) { return face.IsIn("studio/"); });
  // The result is dropped: only the figures for all faces decide whether the check passes.
  if (studio > 0) Report("Studio", std::span(outcomes).first(studio));
  const bool good = Report("All", outcomes);
  if (!options.overlays.empty()) SaveOverlays(outcomes, options.overlays);
  // Gives 1 only when the check was asked for and a limit was missed; otherwise poor figures are
  // just printed.
  return options.flags.check && !good;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures face analysis on the studio photographs and the large frontal portraits");
  mirel::tools::AddEvaluationFlags(app, options.flags, "Fail when the figures have fallen", true);
  app.add_flag("--labelled", options.labelled,
               "Start from the labelled points instead of detection");
  app.add_flag("--eyes", options.eyes,
               "Start from the labelled boxes, eyes and mouths, and place the landmarks");
  app.add_option("--turn", options.degrees, "Turn each photograph clockwise by these degrees");
  app.add_option("--overlays", options.overlays, "Write contact sheets into this folder");
  // The options are bound by reference above and get their values when the arguments are parsed,
  // so the lambda captures by reference too; a copy made here would hold the defaults.
  return mirel::tools::RunEvaluation(app, argc, argv, [&] { return mirel::tools::Run(options); });
}
