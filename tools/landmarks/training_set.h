// The faces that the landmark model is trained on: train-split photographs with points, each
// copied several times, mirrored, turned, rescaled, blurred and darkened, and given the rough
// eyes, mouth and box that detection would report.
#pragma once

#include <cstdint>
#include <vector>

#include "image/plane.h"
#include "landmarks/landmarks.h"
#include "landmarks/shape.h"
#include "support/dataset.h"

namespace mirel::tools {

struct TrainingFace {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  landmarks::Shape truth;                // Q10 pixels.
  landmarks::LandmarkFaceRecord record;  // With eyes and mouth; callers drop what they want.
  double yaw = 0;                        // Degrees that the nose points to the picture's left.
  int hint1 = 0;                         // What the detector's view would say.

  ConstGrayView view() const { return {pixels.data(), width, height, width}; }
};

struct AugmentOptions {
  int copies = 4;
  uint32_t seed = 1;
  double smallestEyes = 40;  // Eye distance in pixels.
  double largestEyes = 150;
  double maxRoll = 30;
};

// The 62 points of a label, upright and unscaled.
landmarks::Shape TruthOf(const support::LabelledFace& face);

// Reads the photographs on `threads` threads. `subjects` are labelled faces with points.
std::vector<TrainingFace> MakeTrainingFaces(const std::vector<support::LabelledFace>& subjects,
                                            const AugmentOptions& options);

// Train-split faces with points in portraits/ and everyday/, frontal and turned.
std::vector<support::LabelledFace> TrainingSubjects();

}  // namespace mirel::tools
