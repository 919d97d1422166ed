/*
 * Fits the linear parts of a model: principal modes of a sample matrix, ridge regressions with a
 * strength chosen on held-out rows, and integer tables and limits from the results. Samples are
 * rows and dimensions are columns throughout. ChooseRidge and FitRidge measure the ridge against
 * the mean diagonal of their own Gram matrix, so a strength chosen on some of the rows can be used
 * on all of them.
 */
#include "tools/landmarks/linear_fits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirel::tools {

int32_t ToInt32(double value) {
  constexpr double kLargest = std::numeric_limits<int32_t>::max();
  // Clamped first because a value beyond the range could not be converted; the range is symmetric,
  // so the result can be negated.
  return static_cast<int32_t>(std::lround(std::clamp(value, -kLargest, kLargest)));
}

Modes FitModes(const Samples& samples, int count) {
  Modes modes;
  modes.mean = samples.colwise().mean().transpose();
  const Samples centred = samples.rowwise() - modes.mean.transpose();
  const Eigen::MatrixXd covariance =
      centred.transpose() * centred / std::max<double>(1, samples.rows());
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(covariance);
  const int dimension = static_cast<int>(samples.cols());
  modes.basis.resize(dimension, count);
  modes.deviation.resize(count);
  for (int j = 0; j < count; ++j) {
    // `count` must not exceed the dimension, or this turns negative. With 10 dimensions mode 0 is
    // column 9.
    const int column = dimension - 1 - j;  // Eigen sorts the values upward.
    Eigen::VectorXd vector = solver.eigenvectors().col(column);
    // A sign that does not depend on the solver: the largest entry is positive.
    Eigen::Index largest = 0;
    vector.cwiseAbs().maxCoeff(&largest);
    if (vector[largest] < 0) vector = -vector;
    modes.basis.col(j) = vector;
    // Rounding can push an eigenvalue slightly below zero, which would make the root NaN.
    modes.deviation[j] = std::sqrt(std::max(0.0, solver.eigenvalues()[column]));
  }
  return modes;
}

// Lays out the mean, then mode after mode, in 16.16 fixed point, so 0.5 becomes 32768. The
// deviations are not included.
std::vector<int32_t> ModelTable(const Modes& modes) {
  std::vector<int32_t> table;
  for (const double value : modes.mean) table.push_back(ToInt32(value * 65536));
  for (int j = 0; j < modes.basis.cols(); ++j) {
    for (const double value : modes.basis.col(j)) table.push_back(ToInt32(value * 65536));
  }
  return table;
}

Eigen::MatrixXd FitRidge(const Samples& inputs, const Samples& targets, double ridge) {
  Eigen::MatrixXd gram = inputs.transpose() * inputs;
  const double scale = gram.diagonal().mean();
  // The floor keeps the matrix solvable even when all inputs are zero.
  gram.diagonal().array() += ridge * std::max(scale, 1e-9);
  return gram.ldlt().solve(inputs.transpose() * targets);
}

double ChooseRidge(const Samples& inputs, const Samples& targets, int run) {
  constexpr double kRidges[] = {1e-6, 1e-5, 1e-4, 3e-4, 1e-3, 3e-3, 1e-2, 3e-2, 0.1, 0.3, 1, 3};
  constexpr int kFolds = 5;
  std::vector<Eigen::Index> fitted, held;
  // Every fifth run of `run` successive rows is held out whole, so related rows never fall on both
  // sides: with a run of 10, rows 40 to 49 and 90 to 99.
  for (Eigen::Index r = 0; r < inputs.rows(); ++r) {
    (r / run % kFolds == kFolds - 1 ? held : fitted).push_back(r);
  }
  if (held.empty() || fitted.empty()) return kRidges[std::size(kRidges) / 2];
  const Samples x = inputs(fitted, Eigen::all);
  const Samples heldInputs = inputs(held, Eigen::all);
  const Samples heldTargets = targets(held, Eigen::all);
  const Eigen::MatrixXd gram = x.transpose() * x;
  const double scale = std::max(gram.diagonal().mean(), 1e-9);
  // A ridge only shifts the eigenvalues of the Gram matrix, so one decomposition serves every
  // candidate.
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(gram);
  const Eigen::MatrixXd& vectors = solver.eigenvectors();
  const Eigen::MatrixXd projected =
      vectors.transpose() * (x.transpose() * targets(fitted, Eigen::all));
  const Eigen::MatrixXd heldProjected = heldInputs * vectors;
  double best = kRidges[0];
  double lowest = std::numeric_limits<double>::infinity();
  for (const double ridge : kRidges) {
    const Eigen::VectorXd inverse =
        (solver.eigenvalues().array().max(0.0) + ridge * scale).inverse().matrix();
    const double error =
        (heldProjected * (inverse.asDiagonal() * projected) - heldTargets).squaredNorm();
    // The strict comparison keeps the weaker ridge on a tie.
    if (error < lowest) {
      lowest = error;
      best = ridge;
    }
  }
  return best;
}

std::vector<int32_t> Limits(const Samples& values, double spread) {
  std::vector<int32_t> limits;
  for (int j = 0; j < values.cols(); ++j) {
    // The spread is taken about zero, not about the mean, because the limit bounds the magnitude.
    const double deviation =
        std::sqrt(values.col(j).squaredNorm() / std::max<double>(1, values.rows()));
    // Adding 1 before rounding keeps each limit above the largest value seen: 3.4 gives 4.
    limits.push_back(
        ToInt32(std::max(spread * deviation, values.col(j).cwiseAbs().maxCoeff()) + 1));
  }
  return limits;
}

}  // namespace mirel::tools
