// Labelled faces as the landmark library sees them: a grey picture, the record that the detector
// would report, and the error of a result against the labels.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "landmarks/landmarks.h"
#include "support/dataset.h"
#include "support/frame.h"

namespace mirel::tools {

// What a face is given by.
enum class Start {
  kEyesAndMouth,  // The main road: what detection reports.
  kEyes,          // The eye-guided path.
  kBox,           // The box and the roll alone.
};

inline constexpr int kLongestSide = 1280;  // Of the grey copy that the engine hands over.

// A labelled face in a grey copy of at most kLongestSide pixels, with its labels to match.
struct GreyFace {
  support::LabelledFace label;
  support::Frame grey;
  support::Picture picture;  // The same in colour.
};
GreyFace LoadGreyFace(const support::LabelledFace& label);

// The same photograph, scaled alike, turned clockwise by `degrees` about the face's centre, on a
// canvas grown by the face's side all round, whose edges repeat those of the photograph.
GreyFace RolledGreyFace(const GreyFace& upright, double degrees);

landmarks::LandmarkFaceRecord RecordOf(const support::LabelledFace& label, Start start);

struct LandmarkResult {
  Status status = Status::kOk;
  std::array<Point, landmarks::kPointCount> points = {};
  int32_t roll = 0;
  int32_t poseA = 0;
  int32_t poseB = 0;
};

// One detection of one face with a fresh detector of the given level.
LandmarkResult DetectOne(const EngineImage& image, const landmarks::LandmarkFaceRecord& record,
                         int level = 4);

// The mean distance of the chosen points to their labels, over the eye distance.
double PointError(std::span<const Point> points, const support::LabelledFace& label,
                  std::span<const int> chosen);

// Eyes 12-23 and outer lips 32-43: where make-up is painted.
std::span<const int> EyeAndLipPoints();
std::span<const int> AllPoints();

}  // namespace mirel::tools
