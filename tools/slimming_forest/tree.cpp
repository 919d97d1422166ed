/*
 * Grows a tree best first: each new node enters as a leaf with a vote and the best split found for
 * it, and the open leaf with the largest gain is divided next. The leaves hold spans into the
 * single vector of examples, which partitioning reorders in place, so that vector must not be
 * resized meanwhile.
 */
#include "tools/slimming_forest/tree.h"

#include <algorithm>
#include <span>

namespace mirel::tools {
namespace {

constexpr int kFeaturesPerSplit = 10;
constexpr size_t kLeastLeafExamples = 10;
constexpr int kFullVote = 4096;

struct Split {
  double gain = 0;
  int feature = 0;
  int32_t threshold = 0;
};

struct Leaf {
  int node;
  std::span<Example> examples;
  Split split;
};

double CountTrue(std::span<const Example> examples) {
  return std::ranges::count(examples, true, &Example::label);
}

// Half the Gini impurity, times the count.
double Impurity(double trues, double count) { return trues * (count - trues) / count; }

Split BestSplitOn(std::span<const Example> examples, int feature) {
  std::vector<std::pair<int32_t, bool>> sorted;
  for (const Example& example : examples)
    sorted.emplace_back(example.features[feature], example.label);
  std::ranges::sort(sorted);

  const double trues = CountTrue(examples);
  double truesBelow = 0;
  Split best;
  // `below` counts the examples left of the cut. Both sides need ten, so under twenty examples the
  // gain stays 0.
  for (size_t below = 1; below + kLeastLeafExamples <= sorted.size(); ++below) {
    truesBelow += sorted[below - 1].second;
    // A threshold cannot part equal values.
    if (below < kLeastLeafExamples || sorted[below - 1].first == sorted[below].first) continue;
    // Impurity scales with the count: 10 true among 20, parted perfectly, gain 10 * 10 / 20 = 5.
    const double gain = Impurity(trues, sorted.size()) - Impurity(truesBelow, below) -
                        Impurity(trues - truesBelow, sorted.size() - below);
    // The threshold is the right side's smallest value, because only smaller ones go left.
    if (gain > best.gain) best = {gain, feature, sorted[below].first};
  }
  return best;
}

Split BestSplit(std::span<const Example> examples, support::Random& random) {
  Split best;
  for (int i = 0; i < kFeaturesPerSplit; ++i) {
    const Split split = BestSplitOn(examples, random.Below(std::tuple_size_v<SlimmingFeatures>));
    if (split.gain > best.gain) best = split;
  }
  return best;
}

}  // namespace

std::vector<DecisionTreeNode> GrowTree(std::vector<Example> examples, int leaves,
                                       support::Random& random) {
  std::vector<DecisionTreeNode> nodes;
  std::vector<Leaf> open;
  const auto addLeaf = [&](std::span<Example> members) {
    const int index = static_cast<int>(nodes.size());
    // Three true of four give 3072. Empty members would divide by zero.
    const int vote = static_cast<int>(kFullVote * CountTrue(members) / members.size());
    nodes.push_back({.index = index, .value = vote});
    open.push_back({index, members, BestSplit(members, random)});
    return index;
  };

  addLeaf(examples);
  while (std::ssize(open) < leaves) {
    const auto best =
        std::ranges::max_element(open, {}, [](const Leaf& l) { return l.split.gain; });
    // Copied, since the erase and addLeaf disturb what `best` points to.
    const auto [node, members, split] = *best;
    if (split.gain == 0) break;
    open.erase(best);

    const auto above = std::ranges::partition(members, [chosen = split](const Example& example) {
      return example.features[chosen.feature] < chosen.threshold;
    });
    // Left goes first: each call draws from `random`, so the order shapes the tree.
    const int left = addLeaf({members.begin(), above.begin()});
    const int right = addLeaf(above);
    nodes[node] = {node, split.feature, split.threshold, left, right, nodes[node].value};
  }
  return nodes;
}

}  // namespace mirel::tools
