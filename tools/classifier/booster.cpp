/*
 * Fits one score as a weighted sum of gradient-orientation shares in rectangles, a round at a
 * time. A round appends random candidates to terms_, takes derivatives over old and new terms
 * together, lets a StepwiseFit choose among them and refit them, and drops the rest. A term's
 * position in terms_ gives its variables in the fit, so the list must not change between those two
 * ends of a round. Logits() evaluates the kept terms on the samples, and List() turns them into
 * the library's integer units.
 */
#include "tools/classifier/booster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace mirel::tools {
namespace {

using classifier::kOrientationBins;

// The library has no intercept, and its constants are given. But the nine shares of one rectangle
// add up to 1, so the first nine terms, which never leave, carry both in their weights.
constexpr Region kAnchor = {false, {6, 6, 20, 20}};
constexpr size_t kAnchorTerms = kOrientationBins;

// The lists' sum is halved, and 65536 of that is full confidence: odds of 20 to 1.
constexpr double kSumPerLogit = 2 * 65536 / 3.0;
constexpr double kSumPerWeight = kOneQ16 >> classifier::kFeatureWeightBits;

// Sums add(sum, table, sample) over the samples that `counts`. The chunks are fixed, so that the
// result does not depend on the number of threads.
template <typename Sum, typename Counts, typename Add>
Sum SumOverSamples(std::span<const PackedGradients> samples, const Sum& zero, Counts counts,
                   Add add) {
  // Float sums depend on the order of adding, so the ordered block adds the chunks in sequence.
  // 100 samples give chunks of 0 to 2, 2 to 4, 4 to 6 and so on; with fewer than 48 samples some
  // chunks are empty.
  constexpr int kChunks = 48;
  Sum total = zero;
#pragma omp parallel for ordered schedule(dynamic)
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    const auto table = std::make_unique<ShareTable>();
    Sum sum = zero;
    const size_t end = samples.size() * (chunk + 1) / kChunks;
    for (size_t i = samples.size() * chunk / kChunks; i < end; ++i) {
      if (!counts(i)) continue;
      table->Load(samples[i]);
      add(sum, *table, i);
    }
#pragma omp ordered
    total += sum;
  }
  return total;
}

// Saturates, so 40000 becomes 32767 and does not wrap to a negative number.
int16_t ToInt16(double value) {
  return static_cast<int16_t>(std::clamp<double>(std::round(value), INT16_MIN, INT16_MAX));
}

}  // namespace

// Keeps only a view of the samples, which must outlive the booster and may not be empty, as
// thresholds are drawn from them here. The anchor terms go in first, and later code knows them by
// that position.
Booster::Booster(classifier::Score score, std::span<const PackedGradients> samples,
                 const BoostOptions& options, uint32_t seed)
    : score_(score), samples_(samples), options_(options), random_(seed + score) {
  for (int bin = 0; bin < kOrientationBins; ++bin) terms_.push_back({kAnchor, bin});
  DrawThresholds(terms_);
}

void Booster::RunRound(int round, std::span<const Derivatives> derivatives) {
  // Taken before the candidates are appended, so that it bounds the variables fitted in earlier
  // rounds.
  const int kept = WeightIndex(terms_.size());
  AddCandidates(derivatives);

  const Eigen::MatrixXd hessian = Hessian(derivatives);
  // With H*c - g as the right side, the fit yields new coefficients rather than changes to the old
  // ones. Candidates enter the product as zeros.
  StepwiseFit fit(hessian,
                  hessian.selfadjointView<Eigen::Lower>() * Coefficients() - Gradient(derivatives));
  fit.Toggle(0);
  for (size_t term = 0; term < terms_.size(); ++term) {
    fit.AddRidge(WeightIndex(term), options_.weightRidge);
    fit.AddRidge(WeightIndex(term) + 1, options_.bonusRidge);
  }
  for (int variable = 1; variable < kept; ++variable) fit.Toggle(variable);

  // Of 30 rounds, round 0 allows 2/30 of a list's length, round 7 allows 16/30 and round 14 all of
  // it.
  const double fullness = std::min(1.0, 2.0 * (round + 1) / options_.rounds);
  Choose(fit, false, static_cast<int>(fullness * classifier::kPatchListLengths[score_]));
  Choose(fit, true, static_cast<int>(fullness * classifier::kReducedListLengths[score_]));
  KeepActiveTerms(fit);
}

// The outermost cells are left out: their gradients, against the black beyond, measure brightness.
Region Booster::RandomRegion(bool reduced) {
  constexpr int kLeastSide = 4;
  constexpr int kMostSide = 20;
  Region region = {reduced, {}};
  const int inner = region.patchSide() - 2;
  const auto side = [&] {  // Small rectangles differ more from each other, so more are drawn.
    return RandomInt(kLeastSide, RandomInt(kLeastSide + 2, std::min(inner, kMostSide)));
  };
  // The place runs from 1 so that one cell stays free at each edge. With a side of 32, `inner` is
  // 30 and a length of 20 starts at 1 to 11.
  const auto place = [&](int length) { return 1 + RandomInt(0, inner - length); };
  const Size size = {side(), side()};
  region.rect = {place(size.width), place(size.height), size.width, size.height};
  return region;
}

// Rates each new region and bin on its own and appends the best with zero weights. By default 3600
// candidates of the patch compete for 200 places and 900 of the reduced patch for 40; the options
// must leave at least as many candidates as places.
void Booster::AddCandidates(std::span<const Derivatives> derivatives) {
  constexpr int kReducedOneIn = 5;
  std::vector<Region> regions;
  for (int i = 0; i < options_.regionsPerRound; ++i) {
    regions.push_back(RandomRegion(i % kReducedOneIn == 0));
  }

  // For each region and bin, the sums of gradient x share, curvature x share and curvature x
  // share^2.
  using Moments = Eigen::Array<float, ShareTable::kLanes, Eigen::Dynamic>;
  const Moments moments = SumOverSamples<Moments>(
      samples_, Moments::Zero(ShareTable::kLanes, 3 * regions.size()),
      [&](size_t i) { return derivatives[i].curvature > 0; },
      [&](Moments& sum, const ShareTable& table, size_t i) {
        const auto [gradient, curvature] = derivatives[i];
        for (size_t r = 0; r < regions.size(); ++r) {
          const ShareTable::Histogram shares = table.Shares(regions[r]);
          sum.col(3 * r) += gradient * shares;
          sum.col(3 * r + 1) += curvature * shares;
          sum.col(3 * r + 2) += curvature * shares.square();
        }
      });
  double gradient = 0;
  double curvature = 0;
  for (const Derivatives& sample : derivatives) {
    gradient += sample.gradient;
    curvature += sample.curvature;
  }

  std::multimap<double, Term, std::greater<>> byGain[2];
  for (size_t r = 0; r < regions.size(); ++r) {
    for (int bin = 0; bin < kOrientationBins; ++bin) {
      // Shares are centred, so that what the intercept could do earns nothing. A gradient sum of
      // 2, a gradient x share sum of 3, a mean of 0.5 and a variance of 0.25 give (3 - 1)^2 / 0.25
      // = 16. Dividing by the total curvature as well would not change the order.
      const double mean = moments(bin, 3 * r + 1) / curvature;
      const double variance = moments(bin, 3 * r + 2) / curvature - mean * mean;
      const double gain = std::pow(moments(bin, 3 * r) - mean * gradient, 2) / variance;
      byGain[regions[r].reduced].emplace(gain, Term{regions[r], bin});
    }
  }
  const size_t first = terms_.size();
  for (const bool reduced : {false, true}) {
    auto best = byGain[reduced].begin();
    const int count = reduced ? options_.shortlist / kReducedOneIn : options_.shortlist;
    for (int i = 0; i < count; ++i) terms_.push_back(best++->second);
  }
  // Only the new terms get thresholds, because an old term's bonus was fitted to the one it has.
  DrawThresholds(std::span(terms_).subspan(first));
}

// A random quantile of each term's shares, away from the ends.
void Booster::DrawThresholds(std::span<Term> terms) {
  constexpr int kDraws = 64;
  std::vector<std::array<int32_t, kDraws>> shares(terms.size());
  const auto table = std::make_unique<ShareTable>();
  for (int draw = 0; draw < kDraws; ++draw) {
    table->Load(samples_[random_() % samples_.size()]);
    for (size_t t = 0; t < terms.size(); ++t) {
      shares[t][draw] = table->Share(terms[t].region, terms[t].bin);
    }
  }
  for (size_t t = 0; t < terms.size(); ++t) {
    std::ranges::sort(shares[t]);
    // Picks among positions 8 to 48 of the 64 sorted shares. The cap keeps the threshold within
    // the 16 bits that List() stores.
    terms[t].threshold = std::min(shares[t][RandomInt(kDraws / 8, kDraws * 3 / 4)], UINT16_MAX);
  }
}

// A share of 16384 against a threshold of 16000 gives the inputs 0.25 and 1; a share equal to the
// threshold gives 0 for the second. Coefficients() must keep the same order, since Logits()
// multiplies the two.
Eigen::VectorXf Booster::Inputs(const ShareTable& table) const {
  Eigen::VectorXf inputs(WeightIndex(terms_.size()));
  inputs[0] = 1;
  for (size_t t = 0; t < terms_.size(); ++t) {
    const int32_t share = table.Share(terms_[t].region, terms_[t].bin);
    inputs[WeightIndex(t)] = static_cast<float>(share) / kOneQ16;
    inputs[WeightIndex(t) + 1] = static_cast<float>(share > terms_[t].threshold);
  }
  return inputs;
}

Eigen::VectorXd Booster::Coefficients() const {
  Eigen::VectorXd coefficients(WeightIndex(terms_.size()));
  coefficients[0] = intercept_;
  for (size_t t = 0; t < terms_.size(); ++t) {
    coefficients.segment<2>(WeightIndex(t)) << terms_[t].weight, terms_[t].bonus;
  }
  return coefficients;
}

Eigen::VectorXd Booster::Gradient(std::span<const Derivatives> derivatives) const {
  return SumOverSamples<Eigen::VectorXd>(
      samples_, Eigen::VectorXd::Zero(WeightIndex(terms_.size())),
      [&](size_t i) { return derivatives[i].curvature > 0; },
      [&](Eigen::VectorXd& sum, const ShareTable& table, size_t i) {
        sum += (derivatives[i].gradient * Inputs(table)).cast<double>();
      });
}

// The lower triangle, estimated from samples drawn in proportion to their curvature.
Eigen::MatrixXd Booster::Hessian(std::span<const Derivatives> derivatives) {
  double total = 0;
  for (const Derivatives& sample : derivatives) total += sample.curvature;
  // Each draw stands for this much curvature, which is why the products are scaled by it below.
  // With a spacing of 2 and `due` at 0.5, curvatures of 1, 5 and 0.5 draw the first sample once,
  // the second twice and the third not at all.
  const double spacing = total / options_.curvatureSamples;
  std::vector<size_t> drawn;
  double due = spacing * random_() / 0x1p32;
  for (size_t i = 0; i < derivatives.size(); ++i) {
    for (due -= derivatives[i].curvature; due < 0; due += spacing) drawn.push_back(i);
  }

  constexpr size_t kBatch = 1000;
  const int variables = WeightIndex(terms_.size());
  Eigen::MatrixXd hessian = Eigen::MatrixXd::Zero(variables, variables);
#pragma omp parallel for ordered schedule(dynamic)
  for (size_t first = 0; first < drawn.size(); first += kBatch) {
    const auto table = std::make_unique<ShareTable>();
    Eigen::MatrixXf inputs(variables, std::min(kBatch, drawn.size() - first));
    for (Eigen::Index column = 0; column < inputs.cols(); ++column) {
      table->Load(samples_[drawn[first + column]]);
      inputs.col(column) = Inputs(*table);
    }
    Eigen::MatrixXf products = Eigen::MatrixXf::Zero(variables, variables);
    products.selfadjointView<Eigen::Lower>().rankUpdate(inputs);
#pragma omp ordered
    hessian += spacing * products.cast<double>();
  }
  return hessian;
}

// Lets the best candidates into one list until it is too long, then drops its worst terms.
void Booster::Choose(StepwiseFit& fit, bool reduced, int length) const {
  std::vector<int> members;
  std::vector<int> candidates;
  for (size_t t = kAnchorTerms; t < terms_.size(); ++t) {
    if (terms_[t].region.reduced != reduced) continue;
    (fit.IsActive(WeightIndex(t)) ? members : candidates).push_back(WeightIndex(t));
  }
  const auto effect = [&](int variable) { return fit.PairEffect(variable); };
  const auto move = [&](auto chosen, std::vector<int>& from, std::vector<int>& to) {
    // A term's weight and bonus enter and leave together. The erase comes last because it
    // invalidates `chosen`.
    fit.Toggle(*chosen);
    fit.Toggle(*chosen + 1);
    to.push_back(*chosen);
    from.erase(chosen);
  };

  // The nine anchors use up places in the patch's list, so a length of 50 leaves 41. A length of 5
  // wraps around as unsigned, but max<int> reads it as -4 and gives 0.
  const size_t wanted = std::max<int>(length - (reduced ? 0 : kAnchorTerms), 0);
  // With 41 wanted and 15 exchanges the list grows to 56 and shrinks back, and old terms may go as
  // well as new ones. Effects are asked for again at each step, as they depend on what is active.
  while (members.size() < wanted + options_.exchanges && !candidates.empty()) {
    move(std::ranges::max_element(candidates, {}, effect), candidates, members);
  }
  while (members.size() > wanted) {
    move(std::ranges::min_element(members, {}, effect), members, candidates);
  }
}

// Must follow both calls of Choose(), since dropping terms shifts the variable indices. The order
// survives, so the anchors stay in the first nine places.
void Booster::KeepActiveTerms(const StepwiseFit& fit) {
  std::vector<Term> kept;
  for (size_t t = 0; t < terms_.size(); ++t) {
    if (!fit.IsActive(WeightIndex(t))) continue;
    kept.push_back(terms_[t]);
    kept.back().weight = fit.Value(WeightIndex(t));
    kept.back().bonus = fit.Value(WeightIndex(t) + 1);
  }
  intercept_ = fit.Value(0);
  terms_ = std::move(kept);
}

std::vector<float> Booster::Logits() const {
  const Eigen::VectorXf coefficients = Coefficients().cast<float>();
  std::vector<float> logits(samples_.size());
#pragma omp parallel
  {
    const auto table = std::make_unique<ShareTable>();
#pragma omp for schedule(dynamic, 1024)
    for (size_t i = 0; i < samples_.size(); ++i) {
      table->Load(samples_[i]);
      logits[i] = coefficients.dot(Inputs(*table));
    }
  }
  return logits;
}

std::vector<classifier::ClassifierFeature> Booster::List(bool reduced) const {
  // The library's own constant is taken off the intercept. Each anchor then carries the whole
  // bias, not a ninth of it: as their shares add up to 1, a bias of 12000 adds 12000 in all.
  const double bias = intercept_ * kSumPerLogit - classifier::kScoreConstants[score_];
  std::vector<classifier::ClassifierFeature> list;
  for (size_t t = 0; t < terms_.size(); ++t) {
    const Term& term = terms_[t];
    if (term.region.reduced != reduced) continue;
    const Rect& rect = term.region.rect;
    const double slope = term.weight * kSumPerLogit + (t < kAnchorTerms ? bias : 0);
    list.push_back({.start = static_cast<uint16_t>(rect.y * term.region.patchSide() + rect.x),
                    .width = static_cast<int8_t>(rect.width),
                    .height = static_cast<int8_t>(rect.height),
                    .bin = static_cast<uint8_t>(term.bin),
                    .threshold = static_cast<uint16_t>(term.threshold),
                    .bonus = ToInt16(term.bonus * kSumPerLogit),
                    .weight = ToInt16(slope / kSumPerWeight)});
  }
  return list;
}

}  // namespace mirel::tools
