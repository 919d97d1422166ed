// The eigen solver: unit axes that are at right angles and that the matrix only stretches.
#include "effects/skin/principal_axes.h"

#include <cmath>
#include <cstdint>
#include <random>

#include "tests/testing.h"

namespace mirel {
namespace {

constexpr double kOne = 128;  // An axis in Q7.

// The 1.0 factors turn each product into a double before the sum, so two Q7 axes give a result in
// units of 128 * 128.
double Dot(const ColourAxis& a, const ColourAxis& b) {
  return 1.0 * a.y * b.y + 1.0 * a.u * b.u + 1.0 * a.v * b.v;
}

// Orthonormal to within rounding, by ascending variance, and each stretched along itself.
void ExpectEigenSystem(const std::array<int32_t, 9>& matrix, const PrincipalAxes& principal) {
  // The largest magnitude among the six distinct entries of the symmetric matrix. The floor of 1
  // keeps the division below defined for a matrix of zeros.
  const double scale = std::max({std::abs(1.0 * matrix[0]), std::abs(1.0 * matrix[4]),
                                 std::abs(1.0 * matrix[8]), std::abs(1.0 * matrix[1]),
                                 std::abs(1.0 * matrix[2]), std::abs(1.0 * matrix[5]), 1.0});
  for (int i = 0; i < 3; ++i) {
    const ColourAxis& axis = principal.axes[i];
    EXPECT_NEAR(std::sqrt(Dot(axis, axis)), kOne, 4) << "axis " << i;
    // Dividing by 128 once leaves the product in Q7, so the tolerance of 4 allows a cosine of up
    // to 4 / 128, about 0.03.
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot(axis, principal.axes[j]) / kOne, 0, 4);
    // | M v - (v^T M v) v | is small beside the largest entry.
    const double v[3] = {axis.y / kOne, axis.u / kOne, axis.v / kOne};
    double stretched[3] = {};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column)
        stretched[row] += matrix[3 * row + column] * v[column];
    }
    // For a unit vector this product is the eigenvalue, so an exact eigenvector leaves no
    // residual. With the diagonal 900, 100, 400 and the axis (0, 128, 0), stretched is (0, 100,
    // 0), along is 100 and each residual is 0.
    const double along = stretched[0] * v[0] + stretched[1] * v[1] + stretched[2] * v[2];
    for (int row = 0; row < 3; ++row) {
      EXPECT_NEAR((stretched[row] - along * v[row]) / scale, 0, 0.08) << "axis " << i;
    }
  }
  EXPECT_LE(principal.variances[0], principal.variances[1]);
  EXPECT_LE(principal.variances[1], principal.variances[2]);
}

TEST(PrincipalAxes, OfADiagonalMatrixAreItsAxesByVariance) {
  // The variances are 900 for y, 100 for u and 400 for v, so ascending order puts u first, then v,
  // then y. An eigenvector may point either way, hence the absolute values.
  const PrincipalAxes principal = ComputePrincipalAxes3x3({900, 0, 0, 0, 100, 0, 0, 0, 400});
  EXPECT_EQ(std::abs(principal.axes[0].u), 128);
  EXPECT_EQ(std::abs(principal.axes[1].v), 128);
  EXPECT_EQ(std::abs(principal.axes[2].y), 128);
  // The variances carry 12 fractional bits here: 100 is expected as about 409600.
  EXPECT_NEAR(principal.variances[0] / 4096.0, 100, 1);
  EXPECT_NEAR(principal.variances[2] / 4096.0, 900, 1);
}

TEST(PrincipalAxes, AreFoundForCovariancesOfColours) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> entry(-40, 40);
  for (int trial = 0; trial < 200; ++trial) {
    // B B^T is symmetric and positive semi-definite, like a covariance.
    int b[9];
    for (int& value : b) value = entry(random);
    std::array<int32_t, 9> matrix;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Entries of at most 40 in magnitude keep each sum within 3 * 1600 = 4800.
        matrix[3 * i + j] =
            b[3 * i] * b[3 * j] + b[3 * i + 1] * b[3 * j + 1] + b[3 * i + 2] * b[3 * j + 2];
      }
    }
    SCOPED_TRACE(trial);
    ExpectEigenSystem(matrix, ComputePrincipalAxes3x3(matrix, 0, trial % 2 ? 16 : 12));
  }
}

TEST(PrincipalAxes, EndForEveryMatrixHoweverLargeOrDegenerate) {
  constexpr int32_t kMost = INT32_MAX;
  constexpr int32_t kLeast = INT32_MIN;
  // All are symmetric, but those with a negative diagonal entry, or with off-diagonal entries that
  // outweigh the diagonal, could not be covariances.
  const std::array<int32_t, 9> matrices[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {5, 0, 0, 0, 5, 0, 0, 0, 5},
      {kMost, 0, 0, 0, kMost, 0, 0, 0, kMost},
      {kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost},
      {kMost, kLeast, 0, kLeast, kMost, kLeast, 0, kLeast, kMost},
      {kLeast, 1, -1, 1, kLeast, 1, -1, 1, 0},
      {1, kMost, 0, kMost, 1, 0, 0, 0, 1},
  };
  for (const auto& matrix : matrices) {
    for (const int bits : {7, 12, 16}) {
      const PrincipalAxes principal = ComputePrincipalAxes3x3(matrix, 7, bits);
      for (const ColourAxis& axis : principal.axes) {
        // Only the length is bounded here, not the directions. The limit of 224 lies just above
        // 128 * sqrt(3), about 221.7, the length of an axis whose three components all reach 128.
        EXPECT_LE(std::sqrt(Dot(axis, axis)), 1.75 * kOne);
      }
    }
  }
  // Equal variances leave any orthonormal axes.
  ExpectEigenSystem({5, 0, 0, 0, 5, 0, 0, 0, 5},
                    ComputePrincipalAxes3x3({5, 0, 0, 0, 5, 0, 0, 0, 5}));
}

}  // namespace
}  // namespace mirel
