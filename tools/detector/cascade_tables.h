// Trained cascades in the library's integer layout, and the C++ source that holds them.
#pragma once

#include <string>
#include <vector>

#include "tools/detector/boost.h"

namespace mirel::tools {

// One order of the learners with its thresholds.
struct IntegerOrder {
  std::vector<int> learners;        // Indices into IntegerCascade::learners.
  std::vector<int32_t> thresholds;  // Non-decreasing; the last is the final threshold.
  int32_t scoreScale = 0;
};

struct IntegerCascade {
  std::string name;  // "Frontal" names kFrontalLookups and the rest.
  int id = 0;
  std::vector<Feature> features;
  std::vector<std::vector<int16_t>> tables;  // Non-negative.
  IntegerOrder scan;
  IntegerOrder refine;
};

struct QuantiseGoal {
  double unit;             // Table units per unit of log-odds.
  double medianScore;      // The score of the median training positive.
  double miss;             // Of the training positives, rejected by each order.
  int32_t finalThreshold;  // When not 0, the last threshold must be exactly this.
  int32_t scoreScale;      // When not 0, the fixed score scale.
  double heldOutMiss = 0;  // When not 0, of the held-out positives, rejected by each order.
  double earlyMiss = 0;    // Of the held-out positives that pass, rejected before the end.
  bool report = true;      // Print the pass rates.
};

// Integer tables and both orders: the scan order as trained, the refine order strongest first
// within each family. Prints the positives' pass rates.
IntegerCascade Quantise(const RealCascade& cascade, const std::string& name, int id, int rectCount,
                        const QuantiseGoal& goal);

// The cascade source file: the six face pairs in their fixed order, then the eye cascade.
void WriteCascadeTables(const std::string& path, const std::string& command,
                        const std::vector<IntegerCascade>& pairs, const IntegerCascade& eye);

// The part of that file which holds one pair, for checking a pair trained alone.
void WritePairTables(const std::string& path, const std::string& command,
                     const IntegerCascade& pair);

}  // namespace mirel::tools
