// The detection funnel: where the engine's face detection loses a labelled face, and what admitted
// a false one. A picture is detected again as ZelDetectFaces does, on the same analysis copy with
// the same parameters, and then the windows near each face are put through the scan's tests at
// every level, angle and view beside the real scan, whose candidates are kept before grouping.
#pragma once

#include <span>
#include <vector>

#include "support/dataset.h"
#include "support/picture.h"

namespace mirel::tools {

// The stages that a face can reach, the nearest first.
enum class Stage {
  kNoWindow,      // No window near the face is scanned: too small, too large or at the edge.
  kContrast,      // Every window near the face is flat or of too much contrast.
  kScanCascade,   // No near window passes the pre-tests and the scan cascade.
  kRefine,        // None passes the refine cascade as well.
  kSum,           // No confirmation total reaches the acceptance threshold.
  kGrid,          // Passing windows that the mask admits and verification keeps exist, but the
                  // scan made no candidate near the face.
  kVerification,  // Face creation refused every passing window that the mask admits.
  kMask,          // The colour gate refused every passing window.
  kFinalList,     // A candidate was made near the face; grouping or the eyes lost it.
  kFound,
};
inline constexpr int kStageCount = 10;
const char* StageName(Stage stage);

// A reading of a face: the best of the scan's candidates near it at one angle and view, before
// grouping, in the picture's pixels. Of the readings that overlap, suppression keeps a frontal one
// and, among those, the one whose score times area is largest.
struct Reading {
  int angle = 0;
  int view = 0;
  int candidates = 0;  // At this angle and view.
  int score = 0;       // Of the best of them.
  Rect box;            // Of the best.
};

// What the scan's tests made of the windows near one face: centre within 0.35 of its side, side
// 0.55 to 2 times.
struct FaceTrace {
  Stage stage = Stage::kNoWindow;
  int bestTotal = 0;       // The best confirmation total of a window that passed both cascades.
  int passingWindows = 0;  // Whose total reaches the acceptance threshold.
  double bestMargin = -1;  // Of the scan cascade's sum over its final threshold, as a share of it;
                           // below 0 when no window passed.
  // The candidates whose centre lies within half the face's side of its centre, by angle and view.
  std::vector<Reading> readings;
};

// How a false face was admitted: the candidate of the scan that it grew from.
struct FalseFaceTrace {
  int baseWindow = 0;  // 22 or 14 pixels.
  int level = 0;       // Of the scale plan.
  int view = 0;
  int angle = 0;
  bool gated = false;     // The colour gate mask was on.
  bool greyRule = false;  // The mask admitted the window only as too grey for its colour.
  bool eyes = false;      // Eyes were found on it.
};

struct PictureTrace {
  std::vector<FaceTrace> faces;            // One for each label.
  std::vector<FalseFaceTrace> falseFaces;  // Of the reported faces that find no label.
  // Whether the candidates of the scan run again grouped into as many faces as the detection
  // reported: a check that the scan was run as the detection ran it.
  bool rescanAgrees = true;
};

// `found` tells, for each label, whether the engine's detection found it.
PictureTrace TracePicture(const support::Picture& picture,
                          std::span<const support::LabelledFace> labels,
                          const std::vector<bool>& found);

}  // namespace mirel::tools
