// Least squares in which variables enter and leave cheaply, by the sweep operator.
#pragma once

#include <Eigen/Core>

namespace mirel::tools {

// Minimises x' H x / 2 - b' x over the active variables, with the others at 0. None is active at
// first.
class StepwiseFit {
 public:
  StepwiseFit(const Eigen::MatrixXd& hessian, const Eigen::VectorXd& target);

  bool IsActive(int variable) const { return table_(variable, variable) < 0; }
  void Toggle(int variable);

  // Of an active variable.
  double Value(int variable) const { return table_(table_.rows() - 1, variable); }

  // By how much the minimum moves when this variable and the next, both active or both not, are
  // toggled together.
  double PairEffect(int first) const;

  // Penalises an inactive variable by a share of its curvature beyond what the active ones explain.
  void AddRidge(int variable, double share);

 private:
  Eigen::MatrixXd table_;  // The lower triangle of H, with b as a last row.
};

}  // namespace mirel::tools
