// What the five scores are trained to minimise.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "classifier/records.h"
#include "tools/classifier/booster.h"
#include "tools/classifier/samples.h"

namespace mirel::tools {

// Of each score for every sample.
using Logits = std::array<std::vector<float>, classifier::kScoreCount>;

// The three age scores share one softmax cross-entropy; each gender score has a logistic loss.
// The classes weigh the same, and so do the genders within each age group.
std::vector<Derivatives> LossDerivatives(classifier::Score score, std::span<const Sample> samples,
                                         const Logits& logits);

}  // namespace mirel::tools
