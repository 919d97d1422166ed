// Totally corrective boosting of one score's two feature lists.
//
// A round draws new rectangles, shortlists those whose shares follow the loss's gradient best,
// and takes one Newton step in which features enter and leave by their exact effect and all
// weights and bonuses are fitted again.
#pragma once

#include <random>
#include <span>
#include <vector>

#include "classifier/model.h"
#include "tools/classifier/share_table.h"
#include "tools/classifier/stepwise_fit.h"

namespace mirel::tools {

// Of the loss with respect to one sample's score, in logits.
struct Derivatives {
  float gradient = 0;
  float curvature = 0;  // 0 for a sample that does not count.
};

struct BoostOptions {
  int rounds = 30;            // The lists are full after half of them.
  int regionsPerRound = 500;  // Each is tried with all nine bins.
  int shortlist = 200;
  int exchanges = 15;  // How many features of a list a round may replace.
  int curvatureSamples = 12000;
  double weightRidge = 0.1;  // As shares of each variable's own curvature.
  double bonusRidge = 1;
};

class Booster {
 public:
  Booster(classifier::Score score, std::span<const PackedGradients> samples,
          const BoostOptions& options, uint32_t seed);

  // Rounds count from 0.
  void RunRound(int round, std::span<const Derivatives> derivatives);

  // Of every sample.
  std::vector<float> Logits() const;

  // The patch's list or the reduced patch's, in the library's units.
  std::vector<classifier::ClassifierFeature> List(bool reduced) const;

 private:
  struct Term {
    Region region;
    int bin;
    int threshold = 0;
    double weight = 0;
    double bonus = 0;
  };

  int RandomInt(int from, int to) { return from + static_cast<int>(random_() % (to - from + 1)); }
  Region RandomRegion(bool reduced);
  void AddCandidates(std::span<const Derivatives> derivatives);
  void DrawThresholds(std::span<Term> terms);

  // The variables are the intercept, then a weight and a bonus for each term.
  static int WeightIndex(size_t term) { return 1 + 2 * static_cast<int>(term); }
  Eigen::VectorXf Inputs(const ShareTable& table) const;
  Eigen::VectorXd Coefficients() const;
  Eigen::VectorXd Gradient(std::span<const Derivatives> derivatives) const;
  Eigen::MatrixXd Hessian(std::span<const Derivatives> derivatives);

  void Choose(StepwiseFit& fit, bool reduced, int length) const;
  void KeepActiveTerms(const StepwiseFit& fit);

  classifier::Score score_;
  std::span<const PackedGradients> samples_;
  BoostOptions options_;
  std::mt19937 random_;
  double intercept_ = 0;
  std::vector<Term> terms_;
};

}  // namespace mirel::tools
