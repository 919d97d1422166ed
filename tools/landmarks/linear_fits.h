// The least-squares fits that the landmark trainer makes: principal modes of point sets and
// descriptors, and ridge regressions without a bias.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace mirel::tools {

// One sample a row.
using Samples = Eigen::MatrixXd;

struct Modes {
  Eigen::VectorXd mean;
  Eigen::MatrixXd basis;      // Unit columns, the strongest first.
  Eigen::VectorXd deviation;  // Of the samples along each.
};

Modes FitModes(const Samples& samples, int count);

// The layout of the library's linear models: the mean and then each basis vector, in Q16, so
// that projections come out in Q16 pixels.
std::vector<int32_t> ModelTable(const Modes& modes);

// W minimising |X W - Y|^2 + ridge * (mean of diag X'X) * |W|^2.
Eigen::MatrixXd FitRidge(const Samples& inputs, const Samples& targets, double ridge);

// The ridge, of a range of them, with which a fit on four fifths of the samples best predicts the
// other fifth. Rows are held out in runs of `run`, so that the copies of one face stay together.
double ChooseRidge(const Samples& inputs, const Samples& targets, int run = 64);

// Bounds that the samples' values stay within: `spread` deviations, or the largest value seen.
std::vector<int32_t> Limits(const Samples& values, double spread);

int32_t ToInt32(double value);

}  // namespace mirel::tools
