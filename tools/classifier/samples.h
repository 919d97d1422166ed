// Patches to train on: each labelled face as the library would meet it in many photographs.
#pragma once

#include <span>
#include <vector>

#include "classifier/face_patch.h"
#include "support/dataset.h"
#include "tools/classifier/scoreboard.h"

namespace mirel::tools {

struct Sample {
  classifier::FacePatch patch;
  Labels labels;
};

enum class Variation {
  kPlacement,  // Size, roll, mirroring and the detector's error.
  kEverything  // Also sharpness, exposure, uneven light and noise.
};

// `copies` of each face, twice as many of the rare seniors, through the library's own eye
// refinement and cut.
std::vector<Sample> MakeSamples(std::span<const support::LabelledFace> faces, int copies,
                                Variation variation, uint32_t seed);

}  // namespace mirel::tools
