// A random forest's vote on whether the lower face is wide for its eye distance.
// tools/slimming_forest trains it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "mirel/beautifier.h"

namespace mirel {

// Coordinates of upright landmarks, from the top left of them all, in 2^-20 eye distances.
using SlimmingFeatures = std::array<int32_t, 24>;

// For a face with landmarks, whatever their values. Nothing when an eye box has no width or the two
// coincide.
std::optional<SlimmingFeatures> MeasureSlimmingFeatures(const BeautifierFace& face);

struct DecisionTreeNode {
  int32_t index;
  int32_t feature = -1;  // The defaults are those of a leaf.
  int32_t threshold = -4096;
  int32_t left = -1;  // Taken when the feature is below the threshold.
  int32_t right = -1;
  int32_t value;  // The vote, in Q12.
};
static_assert(sizeof(DecisionTreeNode) == 24);

// The first node of each tree is its root.
using SlimmingForest = std::array<std::span<const DecisionTreeNode>, 20>;
extern const SlimmingForest kSlimmingForest;

// Whether the trees' mean vote is above 0.72.
bool PassesSlimmingVote(const SlimmingFeatures& features,
                        const SlimmingForest& forest = kSlimmingForest);

}  // namespace mirel
