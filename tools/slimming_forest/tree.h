// Grows one tree of a random forest.
#pragma once

#include <vector>

#include "beautifier/recommendation/slimming_vote.h"
#include "support/random.h"

namespace mirel::tools {

struct Example {
  SlimmingFeatures features;
  bool label;
};

// Always splits the leaf that gains most in Gini impurity on a random few of the features, until
// there are `leaves` or none gains. A leaf's vote is its share of true labels.
std::vector<DecisionTreeNode> GrowTree(std::vector<Example> examples, int leaves,
                                       support::Random& random);

}  // namespace mirel::tools
