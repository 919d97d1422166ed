// The trained model: for each score, one list of features on the patch and one on its reduction.
// tools/classifier/README.md says how it is made.
#pragma once

#include <array>
#include <cstdint>

#include "classifier/face_patch.h"
#include "classifier/features.h"
#include "classifier/records.h"

namespace mirel::classifier {

inline constexpr std::array<int, kScoreCount> kPatchListLengths = {177, 186, 162, 165, 183};
inline constexpr std::array<int, kScoreCount> kReducedListLengths = {23, 14, 38, 35, 17};
inline constexpr Scores kScoreConstants = {-393257, 73327, 305403, -20148, 21037};

// The five lists of the patch, then the five of the reduced patch.
using ClassifierModel = std::array<ClassifierFeature, 1000>;
extern const ClassifierModel kClassifierModel;

// Each is (patch list + reduced list + constant) / 2.
Scores ScorePatch(const FacePatch& patch, const ClassifierModel& model = kClassifierModel);

}  // namespace mirel::classifier
