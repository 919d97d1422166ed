/*
 * Solves least squares in place in one symmetric table, of which only the lower triangle is read.
 * Each Toggle sweeps one variable in or out, after which the last row holds the solution.
 */
#include "tools/classifier/stepwise_fit.h"

#include <Eigen/LU>
#include <cmath>

namespace mirel::tools {

StepwiseFit::StepwiseFit(const Eigen::MatrixXd& hessian, const Eigen::VectorXd& target)
    : table_(Eigen::MatrixXd::Zero(target.size() + 1, target.size() + 1)) {
  table_.topLeftCorner(target.size(), target.size()) = hessian;
  table_.bottomLeftCorner(1, target.size()) = target.transpose();
}

// The pivot must not be 0. With H = 4 and b = 2, the diagonal becomes -1/4 and the value 0.5;
// toggling again restores 4 and 2.
void StepwiseFit::Toggle(int variable) {
  const Eigen::Index fromHere = table_.rows() - variable;
  const double pivot = table_(variable, variable);
  Eigen::VectorXd cross(table_.rows());
  cross << table_.row(variable).head(variable).transpose(), table_.col(variable).tail(fromHere);

  table_.selfadjointView<Eigen::Lower>().rankUpdate(cross, -1 / pivot);
  cross /= std::abs(pivot);
  table_.row(variable).head(variable) = cross.head(variable);
  table_.col(variable).tail(fromHere) = cross.tail(fromHere);
  table_(variable, variable) = -1 / pivot;
}

double StepwiseFit::PairEffect(int first) const {
  const Eigen::Matrix2d block = table_.block<2, 2>(first, first).selfadjointView<Eigen::Lower>();
  const Eigen::Vector2d values = {Value(first), Value(first + 1)};
  return std::abs(values.dot(block.inverse() * values)) / 2;
}

// An active variable's negative diagonal would be raised above 0 here, and it would pass for
// inactive.
void StepwiseFit::AddRidge(int variable, double share) {
  constexpr double kFloor = 1e-6;  // For a variable that is the same in every sample.
  double& curvature = table_(variable, variable);
  curvature = std::max(curvature, 0.0) * (1 + share) + kFloor;
}

}  // namespace mirel::tools
