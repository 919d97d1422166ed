/*
 * Turns a boosted cascade of real-valued tables into integer tables with thresholds for two orders
 * of the learners, and prints the result as C++ source. Quantise rounds the tables, then sets
 * thresholds by replaying the stored bin indices of the positives, so no image is read again.
 * Running sums give the final quantile, the positives that reach it give the early thresholds, and
 * the margins over the last threshold give the score scale. The writers emit a cascade's lookup
 * block first, since its records point into it by offset.
 */
#include "tools/detector/cascade_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "detector/cascade/cascade.h"
#include "support/table_writer.h"

namespace mirel::tools {
namespace {

// The running sums of every positive after each step of the order: [step][positive].
std::vector<std::vector<int64_t>> RunningSums(const IntegerCascade& cascade,
                                              const std::vector<int>& order,
                                              const std::vector<std::vector<uint8_t>>& indices) {
  const size_t positives = indices.empty() ? 0 : indices[0].size();
  std::vector<int64_t> running(positives, 0);
  std::vector<std::vector<int64_t>> steps;
  for (const int learner : order) {
    for (size_t i = 0; i < positives; ++i)
      running[i] += cascade.tables[learner][indices[learner][i]];
    steps.push_back(running);
  }
  return steps;
}

// The values come in by copy because nth_element reorders them, and must not be empty. The
// position rounds down: a share of 0.03 over 1000 values gives 0.03 * 999 = 29.97, so element 29
// in sorted order, and at most 29 values lie below it.
int64_t Quantile(std::vector<int64_t> values, double share) {
  const auto k = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(k), values.end());
  return values[k];
}

// The share of the positives that some step's threshold before the last rejects.
double EarlyMisses(const std::vector<std::vector<int64_t>>& steps,
                   const std::vector<size_t>& positives, const std::vector<int64_t>& thresholds) {
  size_t missed = 0;
  for (const size_t i : positives) {
    for (size_t s = 0; s + 1 < steps.size(); ++s) {
      if (steps[s][i] < thresholds[s]) {
        ++missed;
        break;
      }
    }
  }
  return positives.empty() ? 0 : static_cast<double>(missed) / positives.size();
}

// The least sum of the kept positives at each step, never falling back.
std::vector<int64_t> LeastSums(const std::vector<std::vector<int64_t>>& steps,
                               const std::vector<size_t>& positives,
                               const std::vector<bool>& dropped) {
  std::vector<int64_t> thresholds(steps.size(), INT64_MAX);
  int64_t previous = INT64_MIN;
  for (size_t s = 0; s < steps.size(); ++s) {
    for (size_t k = 0; k < positives.size(); ++k)
      if (!dropped[k]) thresholds[s] = std::min(thresholds[s], steps[s][positives[k]]);
    // With no negative table entries the running sums cannot fall and this changes nothing; it
    // enforces the non-decreasing order for any other tables.
    thresholds[s] = std::max(previous, thresholds[s]);
    previous = thresholds[s];
  }
  return thresholds;
}

// Early thresholds that reject at most `budget` of the positives: the least sums of those kept,
// dropping one at a time the positive that holds down the early thresholds most (the rise of
// each threshold it is the least sum of, weighted toward the first steps, where a higher threshold
// saves the most work).
std::vector<int64_t> EarlyThresholds(const std::vector<std::vector<int64_t>>& steps,
                                     const std::vector<size_t>& positives, double budget) {
  std::vector<bool> dropped(positives.size(), false);
  // Rounds down so the budget holds: 0.01 of 250 positives is 2.5, so two may be dropped. With no
  // positives it is 0, and the loop below, which needs an element to look at, does not run.
  const auto drops = static_cast<size_t>(budget * static_cast<double>(positives.size()));
  for (size_t round = 0; round < drops; ++round) {
    std::vector<double> gain(positives.size(), 0);
    for (size_t s = 0; s + 1 < steps.size(); ++s) {
      size_t least = positives.size();
      // The two least sums still kept: their difference is how far this step's threshold would
      // rise without `least`. A tie gives 0, since the twin would hold the threshold where it is.
      int64_t first = INT64_MAX, second = INT64_MAX;
      for (size_t k = 0; k < positives.size(); ++k) {
        if (dropped[k]) continue;
        const int64_t sum = steps[s][positives[k]];
        if (sum < first) {
          second = first;
          first = sum;
          least = k;
        } else if (sum < second) {
          second = sum;
        }
      }
      if (least == positives.size() || second == INT64_MAX) continue;
      // Over four steps, sums of 10 and 14 at step 1 add 4 * 3 / 4 = 3 to the gain, where step 0
      // would add the full 4.
      gain[least] += static_cast<double>(second - first) * (steps.size() - s) / steps.size();
    }
    const size_t worst = static_cast<size_t>(std::ranges::max_element(gain) - gain.begin());
    // Gains are worked out anew every round, as each drop exposes a new least sum. When no single
    // drop lifts a threshold, the rest of the budget stays unspent.
    if (gain[worst] <= 0) break;
    dropped[worst] = true;
  }
  return LeastSums(steps, positives, dropped);
}

// The integer thresholds of one order. The final one lets all but `miss` of the training
// positives through, or with `heldOutMiss`, all but that share of the held-out ones. The earlier
// ones are set on the positives that the cascade was not trained
// on (or, without them, on the training positives), among those that the final threshold
// accepts: as high as they can be while rejecting at most `earlyMiss` of them.
IntegerOrder Thresholds(const IntegerCascade& cascade, const std::vector<int>& order,
                        const std::vector<std::vector<uint8_t>>& indices,
                        const std::vector<std::vector<uint8_t>>& heldOut, double miss,
                        double heldOutMiss, double earlyMiss, bool report) {
  const std::vector<std::vector<int64_t>> trained = RunningSums(cascade, order, indices);
  const bool held = !heldOut.empty() && !heldOut[0].empty();
  const std::vector<std::vector<int64_t>> steps =
      held ? RunningSums(cascade, order, heldOut) : trained;
  // The early thresholds rest on `steps`, but the final one comes from the training sums unless a
  // held-out share is asked for.
  const int64_t last = held && heldOutMiss > 0 ? Quantile(steps.back(), heldOutMiss)
                                               : Quantile(trained.back(), miss);
  std::vector<size_t> passers;
  for (size_t i = 0; i < steps.back().size(); ++i)
    if (steps.back()[i] >= last) passers.push_back(i);

  std::vector<int64_t> thresholds = EarlyThresholds(steps, passers, earlyMiss);
  // The final threshold is the chosen one, raised only where an earlier one stands higher.
  thresholds.back() =
      thresholds.size() > 1 ? std::max(last, thresholds[thresholds.size() - 2]) : last;
  if (report) {
    std::printf("    early thresholds reject %.2f%% of %zu %s positives\n",
                100 * EarlyMisses(steps, passers, thresholds), passers.size(),
                held ? "held-out" : "training");
  }
  IntegerOrder result{order, std::vector<int32_t>(order.size()), 0};
  for (size_t s = 0; s < order.size(); ++s)
    result.thresholds[s] = static_cast<int32_t>(thresholds[s]);
  return result;
}

// Replays the integer cascade on the training positives, leaving at the first threshold not met,
// and takes the upper median of the survivors' margins over the last threshold. The result is at
// least 1, even with no survivors, because Quantise divides by it.
double MedianMargin(const IntegerCascade& cascade, const IntegerOrder& order,
                    const std::vector<std::vector<uint8_t>>& indices, bool report) {
  const size_t positives = indices[0].size();
  std::vector<double> margins;
  for (size_t i = 0; i < positives; ++i) {
    int64_t sum = 0;
    bool passed = true;
    for (size_t s = 0; s < order.learners.size() && passed; ++s) {
      sum += cascade.tables[order.learners[s]][indices[order.learners[s]][i]];
      passed = sum >= order.thresholds[s];
    }
    if (passed) margins.push_back(static_cast<double>(sum - order.thresholds.back()));
  }
  if (margins.empty()) return 1;
  std::nth_element(margins.begin(), margins.begin() + static_cast<ptrdiff_t>(margins.size() / 2),
                   margins.end());
  if (report) std::printf("    %zu of %zu positives pass\n", margins.size(), positives);
  return std::max(1.0, margins[margins.size() / 2]);
}

}  // namespace

IntegerCascade Quantise(const RealCascade& real, const std::string& name, int id, int rectCount,
                        const QuantiseGoal& goal) {
  IntegerCascade cascade{name, id, {}, {}, {}, {}};
  const auto& indices = real.positiveIndices;
  std::vector<int> scanOrder(real.learners.size());
  std::iota(scanOrder.begin(), scanOrder.end(), 0);
  std::vector<int> refineOrder = scanOrder;
  const auto byLoss = [&](int a, int b) { return real.learners[a].loss < real.learners[b].loss; };
  // The families are sorted apart because the writers put the first rectCount steps into the
  // rectangle records and the rest into the census ones. A lower loss is a stronger learner, and
  // equal losses keep their training order.
  std::stable_sort(refineOrder.begin(), refineOrder.begin() + rectCount, byLoss);
  std::stable_sort(refineOrder.begin() + rectCount, refineOrder.end(), byLoss);

  double unit = goal.unit;
  // Each attempt builds the tables afresh from the real ones, so rounding errors do not pile up as
  // the unit shrinks. Without a fixed final threshold the first attempt is enough.
  for (int attempt = 0; attempt < 20; ++attempt) {
    cascade.features.clear();
    cascade.tables.clear();
    for (const WeakLearner& learner : real.learners) {
      cascade.features.push_back(learner.feature);
      // Taking off the least value makes every table start at 0: {-0.5, 0.25} at unit 100 becomes
      // {0, 75}. This shifts a step's sum equally for every window, and the thresholds are
      // measured on the shifted sums, so it changes no decision.
      const double least = *std::ranges::min_element(learner.table);
      std::vector<int16_t> table;
      for (const double value : learner.table)
        table.push_back(static_cast<int16_t>(std::lround(unit * (value - least))));
      cascade.tables.push_back(std::move(table));
    }
    cascade.scan = Thresholds(cascade, scanOrder, indices, real.heldOutIndices, goal.miss,
                              goal.heldOutMiss, goal.earlyMiss, goal.report);
    if (goal.finalThreshold == 0) break;
    // The tables are only ever raised, as a negative lift would push entries below 0. A threshold
    // that came out too high shrinks the unit instead, with 10% to spare: a goal of 1000 against
    // 1250 scales it by 0.72, which brings the next one near 900 and leaves a lift of about 100.
    const int32_t lift = goal.finalThreshold - cascade.scan.thresholds.back();
    if (lift < 0) {
      unit *= 0.9 * goal.finalThreshold / cascade.scan.thresholds.back();
      continue;
    }
    // Raise every sum by the same amount through the first table, so the last threshold lands
    // on the fixed value.
    for (int16_t& value : cascade.tables[0]) value = static_cast<int16_t>(value + lift);
    // Learner 0 leads the scan order, so every running sum, early ones included, has risen by
    // `lift`, and the thresholds must be set again to follow.
    cascade.scan = Thresholds(cascade, scanOrder, indices, real.heldOutIndices, goal.miss,
                              goal.heldOutMiss, goal.earlyMiss, goal.report);
    break;
  }
  // Needs the final tables, lift included. A positive's total is the same in both orders, so the
  // final thresholds can differ only where an early one forces the last up.
  cascade.refine = Thresholds(cascade, refineOrder, indices, real.heldOutIndices, goal.miss,
                              goal.heldOutMiss, goal.earlyMiss, goal.report);
  for (IntegerOrder* order : {&cascade.scan, &cascade.refine}) {
    const double margin = MedianMargin(cascade, *order, indices, goal.report);
    // Chosen so that margin * scale / 65536 gives medianScore at the median: a score of 100 at a
    // margin of 3200 makes 2048.
    order->scoreScale = goal.scoreScale != 0
                            ? goal.scoreScale
                            : static_cast<int32_t>(std::lround(goal.medianScore * 65536 / margin));
  }
  if (goal.report) {
    std::printf("  %s: final thresholds %d and %d, score scales %d and %d\n", name.c_str(),
                cascade.scan.thresholds.back(), cascade.refine.thresholds.back(),
                cascade.scan.scoreScale, cascade.refine.scoreScale);
  }
  return cascade;
}

namespace {

void WriteStages(support::TableWriter& out, const std::string& prefix, const std::string& name,
                 size_t rectCount, size_t censusCount) {
  out << "const CascadeStages " << name << " = {" << prefix << "Rects, " << rectCount << ", "
      << prefix << "Census, " << censusCount << "};\n\n";
}

// Step s supplies the threshold, learner k the feature and table offset: with learners[2] = 7,
// record 2 holds thresholds[2], feature 7 and tableOffset[7]. The initialisers are positional, so
// their order must match the fields of the record types.
void WriteRecords(support::TableWriter& out, const IntegerCascade& cascade,
                  const IntegerOrder& order, const std::string& prefix, int rectCount,
                  const std::vector<int>& tableOffset, bool stages = true) {
  const std::string lookups = "k" + cascade.name + "Lookups";
  out << "const RectWeakClassifier " << prefix << "Rects[] = {\n";
  for (int s = 0; s < rectCount; ++s) {
    const int k = order.learners[s];
    const Feature& f = cascade.features[k];
    out << "    {" << order.thresholds[s] << ", " << int(f.kind) << ", " << int(f.x) << ", "
        << int(f.y) << ", " << int(f.w) << ", " << int(f.h) << ", " << int(f.shift) << ", {0, 0}, "
        << lookups << " + " << tableOffset[k] << "},\n";
  }
  out << "};\n\nconst CensusWeakClassifier " << prefix << "Census[] = {\n";
  for (size_t s = rectCount; s < order.learners.size(); ++s) {
    const int k = order.learners[s];
    const Feature& f = cascade.features[k];
    out << "    {" << order.thresholds[s] << ", " << int(f.kind) << ", " << int(f.x) << ", "
        << int(f.y) << ", 0, " << lookups << " + " << tableOffset[k] << "},\n";
  }
  out << "};\n\n";
  if (stages)
    WriteStages(out, prefix, prefix + "Stages", rectCount, order.learners.size() - rectCount);
}

// The lookup block in the scan order; the offset of each learner's table in it.
std::vector<int> WriteLookups(support::TableWriter& out, const IntegerCascade& cascade) {
  std::vector<int> offset(cascade.tables.size());
  std::vector<int> values;
  for (const int k : cascade.scan.learners) {
    // Stored by learner, not by step, so the refine records can use the same block. Tables of 16
    // and 8 entries put the first two learners at 0 and 16.
    offset[k] = static_cast<int>(values.size());
    values.insert(values.end(), cascade.tables[k].begin(), cascade.tables[k].end());
  }
  out.Array("const int16_t k" + cascade.name + "Lookups[" + std::to_string(values.size()) + "]",
            values);
  return offset;
}

// Names the stages that WriteRecords defines for the same prefix, so that call must come earlier
// in the output.
void WriteSoftCascade(support::TableWriter& out, const IntegerOrder& order,
                      const std::string& prefix) {
  out << "{" << prefix << "Stages, " << order.thresholds.back() << ", " << order.scoreScale << "}";
}

}  // namespace

void WritePairTables(const std::string& path, const std::string& command,
                     const IntegerCascade& pair) {
  support::TableWriter out(path, command);
  const std::vector<int> offset = WriteLookups(out, pair);
  WriteRecords(out, pair, pair.scan, "k" + pair.name + "Scan", detector::kFaceRectClassifiers,
               offset);
  WriteRecords(out, pair, pair.refine, "k" + pair.name + "Refine", detector::kFaceRectClassifiers,
               offset);
  out << "    {";
  WriteSoftCascade(out, pair.scan, "k" + pair.name + "Scan");
  out << ",\n     ";
  WriteSoftCascade(out, pair.refine, "k" + pair.name + "Refine");
  out << "},\n";
}

void WriteCascadeTables(const std::string& path, const std::string& command,
                        const std::vector<IntegerCascade>& pairs, const IntegerCascade& eye) {
  support::TableWriter out(path, command);
  out << "#include \"detector/cascade/cascade.h\"\n\n"
         "namespace mirel::detector {\nnamespace {\n\n"
         "// Records: threshold, kind, x, y, (w, h, shift, padding,) table.\n\n";
  for (const IntegerCascade& pair : pairs) {
    const std::vector<int> offset = WriteLookups(out, pair);
    WriteRecords(out, pair, pair.scan, "k" + pair.name + "Scan", detector::kFaceRectClassifiers,
                 offset);
    WriteRecords(out, pair, pair.refine, "k" + pair.name + "Refine", detector::kFaceRectClassifiers,
                 offset);
  }
  const std::vector<int> eyeOffset = WriteLookups(out, eye);
  // Only the scan order of the eye cascade is written. Its stages wait until the unnamed namespace
  // is closed, because kEyeCascade belongs to mirel::detector while the arrays stay local to the
  // source file.
  WriteRecords(out, eye, eye.scan, "kEye", detector::kEyeRectClassifiers, eyeOffset, false);
  out << "}  // namespace\n\nconst CascadePair kFaceCascades[kCascadePairs] = {\n";
  // The place in `pairs` decides the array index; the cascade's id is not written.
  for (const IntegerCascade& pair : pairs) {
    out << "    {";
    WriteSoftCascade(out, pair.scan, "k" + pair.name + "Scan");
    out << ",\n     ";
    WriteSoftCascade(out, pair.refine, "k" + pair.name + "Refine");
    out << "},\n";
  }
  out << "};\n\n";
  WriteStages(out, "kEye", "kEyeCascade", detector::kEyeRectClassifiers,
              eye.scan.learners.size() - detector::kEyeRectClassifiers);
  out << "}  // namespace mirel::detector\n";
}

}  // namespace mirel::tools
