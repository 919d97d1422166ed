/*
 * Trains a cascade of table-based weak learners by boosting, reading features through the
 * detector's own evaluators. In each round Boost draws candidates, bins every sample by each of
 * them and lets Choose pick the one that separates best. Its table is added to running sums, and
 * these set the weights of the next round. In mining rounds the negatives are replaced by what the
 * miner finds with the cascade so far. The bins of the positives are kept throughout, so
 * PositiveThresholds can set the final thresholds without loading a window again.
 */
#include "tools/detector/boost.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "detector/cascade/classify_window.h"
#include "detector/cascade/integral_image.h"
#include "support/random.h"

namespace mirel::tools {
namespace {

using detector::kFeatureEvaluators;
using detector::kIdentityRow;

// Tables whose entry is its own index, so that an evaluator hands back the bin it chose.
constexpr std::array<int16_t, detector::kCensusCodes> kIdentity = [] {
  std::array<int16_t, detector::kCensusCodes> table{};
  for (int i = 0; i < detector::kCensusCodes; ++i) table[i] = static_cast<int16_t>(i);
  return table;
}();

// Census kinds are numbered before the rectangle kinds, so one comparison tells them apart.
constexpr bool IsCensus(int kind) { return kind < detector::kCensusKinds; }

// Highest grid index along x and y of each rectangle kind.
constexpr std::array<std::array<int, 2>, 8> kGridExtent = {
    {{1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}, {2, 2}, {3, 0}, {0, 3}}};

// The shift that spreads a feature whose bands cover `area` pixels of the base window over the
// table: t is about area * 2^20 * (contrast in standard deviations) / 2^shift.
int ShiftFor(int area, int extra) {
  // The area divided by 2^bit_width lies between 1/2 and 1, so all sizes spread about equally. An
  // area of 16 gives shift 5, or 6 with one extra, which halves the spread. The clamp acts at the
  // ends: area 1 gives 2 rather than 1, and area 256 with one extra gives 9 rather than 10.
  return std::clamp(static_cast<int>(std::bit_width(unsigned(area))) + extra, 2, 9);
}

std::vector<Feature> RectPool(int base, const std::vector<int>& kinds) {
  const int longest = base == 22 ? 16 : 8;
  std::vector<Feature> pool;
  for (const int kind : kinds) {
    const auto [mx, my] = kGridExtent[kind - detector::kFirstRectKind];
    // As x starts at w, there is room for one more cell to the left of x, and likewise above y.
    // With base 22 and mx 1, a width of 11 fits only at x = 11, and a width of 12 nowhere. Each
    // placement enters the pool twice, with a fine and a coarse shift.
    for (int w = 1; w <= longest; ++w)
      for (int h = 1; h <= longest; ++h)
        for (int x = std::max(w, 1); x + mx * w <= base; ++x)
          for (int y = std::max(h, 1); y + my * h <= base; ++y)
            for (const int extra : {0, 1})
              pool.push_back({uint8_t(kind), uint8_t(x), uint8_t(y), uint8_t(w), uint8_t(h),
                              uint8_t(ShiftFor(w * h, extra))});
  }
  return pool;
}

std::vector<Feature> CensusPool(int base) {
  std::vector<Feature> pool;
  for (int kind = 0; kind < detector::kCensusKinds; ++kind)
    for (int x = 1; x <= base - 2; ++x)
      for (int y = 1; y <= base - 2; ++y)
        pool.push_back({uint8_t(kind), uint8_t(x), uint8_t(y), 0, 0, 0});
  return pool;
}

// Draws with replacement, so a feature may come twice; the tie rule in Choose then takes the
// first. When the whole pool is returned, no random numbers are used up, so changing one count can
// alter later draws.
std::vector<Feature> Draw(const std::vector<Feature>& pool, int count, support::Random& random) {
  if (count >= static_cast<int>(pool.size())) return pool;
  std::vector<Feature> drawn;
  for (int i = 0; i < count; ++i) drawn.push_back(pool[random.Below(pool.size())]);
  return drawn;
}

// Takes its own copy because nth_element reorders it. The rank is rounded down: of 100 values, a
// fraction of 0.01 gives rank 0, the least.
double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto k = static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * (values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(k), values.end());
  return values[k];
}

struct Choice {
  size_t candidate = 0;
  double loss = 1e300;
  std::vector<double> table;
};

// The candidate with the least Z = 2 * sum over bins of sqrt(W+ W-), and its table
// 0.5 * ln((W+ + e) / (W- + e)).
Choice Choose(const std::vector<Feature>& candidates, const std::vector<uint8_t>& indices,
              size_t samples, size_t positives, const std::vector<double>& weights) {
  // One entry for each possible thread. A thread that gets no candidate keeps its loss of 1e300
  // and cannot win.
  std::vector<Choice> best(omp_get_max_threads());
#pragma omp parallel
  {
    Choice& mine = best[omp_get_thread_num()];
    // A bin is stored in a byte, so 256 entries hold any index.
    std::vector<double> wp(256), wn(256);
#pragma omp for schedule(dynamic, 16)
    for (size_t c = 0; c < candidates.size(); ++c) {
      const int bins = Bins(candidates[c]);
      std::fill(wp.begin(), wp.end(), 0.0);
      std::fill(wn.begin(), wn.end(), 0.0);
      const uint8_t* index = indices.data() + c * samples;
      for (size_t i = 0; i < positives; ++i) wp[index[i]] += weights[i];
      for (size_t i = positives; i < samples; ++i) wn[index[i]] += weights[i];
      // Each side's weights add up to 0.5, so Z is 1 for a feature that spreads both sides alike
      // and 0 for one that parts them fully.
      double z = 0;
      for (int b = 0; b < bins; ++b) z += std::sqrt(wp[b] * wn[b]);
      if (2 * z < mine.loss || (2 * z == mine.loss && c < mine.candidate)) {
        mine.loss = 2 * z;
        mine.candidate = c;
        // With e, an empty bin gets 0.5 * ln(1) = 0 and a bin seen by one side only stays finite.
        // The clamp then limits the say of any one learner to 4 either way.
        const double e = 1e-4 / bins;
        mine.table.resize(bins);
        for (int b = 0; b < bins; ++b)
          mine.table[b] = std::clamp(0.5 * std::log((wp[b] + e) / (wn[b] + e)), -4.0, 4.0);
      }
    }
  }
  // Ties go to the first candidate, whichever thread saw it.
  return *std::ranges::min_element(best, [](const Choice& a, const Choice& b) {
    return a.loss < b.loss || (a.loss == b.loss && a.candidate < b.candidate);
  });
}

}  // namespace

int Bins(const Feature& feature) {
  return IsCensus(feature.kind) ? detector::kCensusCodes : detector::kRectBins;
}

bool SampleWindow::Load(const Sample& sample, int baseWindow) {
  // The patch has one row and one column more than the window, which therefore starts at (1, 1).
  const auto side = static_cast<uint32_t>(sample.size + 1);
  sum_.resize(size_t{side} * side);
  squares_.resize(sum_.size());
  const Rect all = {0, 0, static_cast<int32_t>(side), static_cast<int32_t>(side)};
  detector::BuildPatchIntegralImages(side, sample.patch.data(), side, sum_.data(), squares_.data(),
                                     kFrameSquaredShift, nullptr, all);
  // The images point into the two vectors, so these are resized first, and the next Load
  // overwrites what they show.
  sumImage_ = {side, side, sum_.data()};
  squaresImage_ = {side, side, squares_.data()};
  return Load(sumImage_, squaresImage_, 1, 1, sample.scale, baseWindow, sample.flatnessShift);
}

bool SampleWindow::Load(const detector::IntegralImage& sum, const detector::IntegralImage& squares,
                        int x, int y, uint32_t scale, int baseWindow, uint32_t flatnessShift) {
  // The scale is in units of 1/1024, and the size is rounded down: base 22 at scale 1500 gives 32.
  const uint32_t size = (static_cast<uint32_t>(baseWindow) * scale) >> 10;
  detector::WindowState state;
  state.sum = &sum;
  state.squares = &squares;
  state.scanRegion = {0, 0, static_cast<int32_t>(sum.width), static_cast<int32_t>(sum.height)};
  const detector::NormaliserShifts shifts =
      detector::WindowNormaliserShifts(size, kFrameSquaredShift);
  state.firstShift = shifts.first;
  state.secondShift = shifts.second;
  state.scale = scale;
  state.baseWindow = baseWindow;
  state.scaleNormaliser = detector::ScaleNormaliser(scale);
  state.flatnessShift = flatnessShift;
  const int32_t n = detector::WindowVarianceNormaliser(state, x, y, size);
  // The context is left as it was, so after a false Index would still answer for the window loaded
  // before.
  if (n < 0) return false;
  context_ = detector::MakeWindowContext(state, x, y, kFeatureEvaluators[kIdentityRow].data(), n);
  return true;
}

// Builds a throwaway record around the identity table, so the value the evaluator looks up is the
// bin itself. Load must have succeeded first.
int SampleWindow::Index(const Feature& f) const {
  const auto& evaluate = kFeatureEvaluators[kIdentityRow][f.kind];
  if (IsCensus(f.kind)) {
    const detector::CensusWeakClassifier record{0, f.kind, f.x, f.y, 0, kIdentity.data()};
    return evaluate(context_, &record);
  }
  const detector::RectWeakClassifier record{0,      f.kind,          f.x, f.y, f.w, f.h, f.shift,
                                            {0, 0}, kIdentity.data()};
  return evaluate(context_, &record);
}

// Stops at the first running sum below its threshold; a sum equal to it passes. The sum is written
// only for a window that passes, and a count of 0 passes everything.
bool PassesCascade(const RealCascade& cascade, size_t count, const SampleWindow& window,
                   double* sum) {
  double total = 0;
  for (size_t k = 0; k < count; ++k) {
    total += cascade.learners[k].table[window.Index(cascade.learners[k].feature)];
    if (total < cascade.thresholds[k]) return false;
  }
  if (sum) *sum = total;
  return true;
}

// Sets the last threshold first, then puts each earlier one at the lowest running sum among the
// positives that reach it. Those positives thus pass every stage, and the early exits cost none of
// them. With final sums of -1, 0, 2, 3 and 5 and a miss of 0.25, the last threshold is 0 and the
// positive at -1 has no say in the others.
std::vector<double> PositiveThresholds(const std::vector<WeakLearner>& learners,
                                       const std::vector<std::vector<uint8_t>>& indices,
                                       double miss) {
  const size_t positives = indices.empty() ? 0 : indices[0].size();
  std::vector<std::vector<double>> sums(learners.size(), std::vector<double>(positives));
  std::vector<double> running(positives, 0.0);
  for (size_t k = 0; k < learners.size(); ++k) {
    for (size_t i = 0; i < positives; ++i) running[i] += learners[k].table[indices[k][i]];
    sums[k] = running;
  }
  std::vector<double> thresholds(learners.size(), 0.0);
  if (learners.empty()) return thresholds;
  const double last = Quantile(running, miss);
  thresholds.back() = last;
  std::vector<double> least(learners.size(), 1e300);
  for (size_t i = 0; i < positives; ++i) {
    if (running[i] < last) continue;
    for (size_t k = 0; k < learners.size(); ++k) least[k] = std::min(least[k], sums[k][i]);
  }
  for (size_t k = 0; k + 1 < learners.size(); ++k) thresholds[k] = least[k];
  return thresholds;
}

// Rectangle rounds come first, then census rounds. The positives stay the same throughout, so
// their sums simply run on, while those of the negatives start afresh whenever new ones are mined.
RealCascade Boost(const BoostPlan& plan, const std::vector<Sample>& positiveSamples,
                  size_t negativeCount, const Miner& mine) {
  support::Random random(plan.seed, 7);
  const std::vector<Feature> rectPool = RectPool(plan.baseWindow, plan.rectKinds);
  const std::vector<Feature> censusPool = CensusPool(plan.baseWindow);
  const int rounds = plan.rectCount + plan.censusCount;

  // Positives whose contrast the classification accepts, trained on or held out.
  std::vector<const Sample*> positives;
  std::vector<const Sample*> heldOut;
  {
    SampleWindow window;
    for (const Sample& sample : positiveSamples) {
      if (!window.Load(sample, plan.baseWindow)) continue;
      // Whole groups are held out, so samples of one group never stand on both sides. With 5,
      // groups 0, 5 and 10 go; 0 holds out nothing and must not reach the modulo.
      const bool held = plan.holdOutEvery > 0 && sample.group % plan.holdOutEvery == 0;
      (held ? heldOut : positives).push_back(&sample);
    }
  }
  const size_t p = positives.size();
  RealCascade cascade;
  std::vector<double> positiveSums(p, 0.0);
  std::vector<std::vector<uint8_t>> positiveIndices;
  std::vector<Sample> negatives;
  std::vector<double> negativeSums;

  for (int round = 0; round < rounds; ++round) {
    if (round == 0 || std::ranges::count(plan.miningRounds, round) > 0) {
      // Provisional thresholds: the running sums of all but a growing share of the positives.
      cascade.thresholds.resize(cascade.learners.size());
      for (size_t k = 0; k < cascade.learners.size(); ++k) {
        std::vector<double> sums(p, 0.0);
        for (size_t i = 0; i < p; ++i)
          for (size_t j = 0; j <= k; ++j)
            sums[i] += cascade.learners[j].table[positiveIndices[j][i]];
        // With a final miss of 0.01 over 100 rounds, the first learner may lose 0.0001 of the
        // positives and the fiftieth 0.005.
        cascade.thresholds[k] = Quantile(sums, plan.finalMiss * (k + 1) / rounds);
      }
      negatives = mine(cascade, cascade.learners.size(), negativeCount);
      // A window that classification refuses for its contrast never meets the learners. Those
      // that its own patch makes too flat go: the features of one would be read from whatever
      // window its thread loaded before, and the cascade would depend on the thread count.
      {
        SampleWindow window;
        std::erase_if(negatives,
                      [&](const Sample& sample) { return !window.Load(sample, plan.baseWindow); });
      }
      // The new negatives have not met the earlier learners, so their sums are rebuilt from all of
      // them before weighting.
      negativeSums.assign(negatives.size(), 0.0);
#pragma omp parallel
      {
        SampleWindow window;
#pragma omp for schedule(dynamic, 64)
        for (size_t i = 0; i < negatives.size(); ++i) {
          window.Load(negatives[i], plan.baseWindow);
          for (const WeakLearner& learner : cascade.learners)
            negativeSums[i] += learner.table[window.Index(learner.feature)];
        }
      }
    }
    const size_t n = negatives.size();
    const size_t samples = p + n;
    // A sample weighs more the further its sum lies on the wrong side. The cap keeps a positive's
    // weight from falling below e^-30 and a negative's from rising above e^30.
    std::vector<double> weights(samples);
    double totalP = 0, totalN = 0;
    for (size_t i = 0; i < p; ++i)
      totalP += weights[i] = std::exp(-std::min(positiveSums[i], 30.0));
    for (size_t i = 0; i < n; ++i)
      totalN += weights[p + i] = std::exp(std::min(negativeSums[i], 30.0));
    // Both sides get half the weight, however many more negatives there are; the Z in Choose
    // relies on this.
    for (size_t i = 0; i < p; ++i) weights[i] *= 0.5 / totalP;
    for (size_t i = 0; i < n; ++i) weights[p + i] *= 0.5 / totalN;

    const bool rect = round < plan.rectCount;
    const std::vector<Feature> candidates = rect ? Draw(rectPool, plan.rectCandidates, random)
                                                 : Draw(censusPool, plan.censusCandidates, random);
    // One row of samples for each candidate, positives first, which is the layout Choose reads.
    std::vector<uint8_t> indices(candidates.size() * samples);
#pragma omp parallel
    {
      SampleWindow window;
#pragma omp for schedule(dynamic, 32)
      for (size_t i = 0; i < samples; ++i) {
        const Sample& sample = i < p ? *positives[i] : negatives[i - p];
        // Each sample is loaded once for all candidates, so its integral images are not rebuilt
        // for each feature. Threads write separate entries, as no two share a sample.
        window.Load(sample, plan.baseWindow);
        for (size_t c = 0; c < candidates.size(); ++c)
          indices[c * samples + i] = static_cast<uint8_t>(window.Index(candidates[c]));
      }
    }
    Choice choice = Choose(candidates, indices, samples, p, weights);
    const uint8_t* chosen = indices.data() + choice.candidate * samples;
    // The sums have to be updated before the table is moved into the cascade below.
    for (size_t i = 0; i < p; ++i) positiveSums[i] += choice.table[chosen[i]];
    for (size_t i = 0; i < n; ++i) negativeSums[i] += choice.table[chosen[p + i]];
    positiveIndices.emplace_back(chosen, chosen + p);
    cascade.learners.push_back(
        {candidates[choice.candidate], std::move(choice.table), choice.loss});

    size_t negativesAbove = 0;
    for (size_t i = 0; i < n; ++i) negativesAbove += negativeSums[i] > 0;
    if (round % 10 == 9 || round + 1 == rounds)
      std::fprintf(stderr, "  round %3d of %d: Z %.4f, negatives above 0: %5.1f%%\n", round + 1,
                   rounds, cascade.learners.back().loss,
                   100.0 * negativesAbove / std::max<size_t>(n, 1));
  }
  // Replaces the provisional thresholds, now that every learner is known.
  cascade.thresholds = PositiveThresholds(cascade.learners, positiveIndices, plan.finalMiss);
  cascade.positiveIndices = std::move(positiveIndices);
  // Held-out positives are binned by every learner but had no part in choosing learners or
  // thresholds. The layout is that of positiveIndices: learner first, then sample.
  cascade.heldOutIndices.assign(cascade.learners.size(), std::vector<uint8_t>(heldOut.size()));
#pragma omp parallel
  {
    SampleWindow window;
#pragma omp for schedule(dynamic, 64)
    for (size_t i = 0; i < heldOut.size(); ++i) {
      window.Load(*heldOut[i], plan.baseWindow);
      for (size_t k = 0; k < cascade.learners.size(); ++k)
        cascade.heldOutIndices[k][i] =
            static_cast<uint8_t>(window.Index(cascade.learners[k].feature));
    }
  }
  std::printf("  %zu positives trained on, %zu held out\n", p, heldOut.size());
  return cascade;
}

}  // namespace mirel::tools
