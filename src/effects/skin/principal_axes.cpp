#include "effects/skin/principal_axes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "base/fixed_point.h"

namespace mirel {
namespace {

constexpr int kAxisBits = 7;

// Entries of up to this many bits keep every product within 64. The covariance of bytes has them.
constexpr int kMaxEntryBits = 30;

// Two or three sweeps converge, unless rounding keeps a nearly isotropic cloud turning.
constexpr int kMaxSweeps = 30;

int BitWidth(int64_t value) { return 64 - std::countl_zero<uint64_t>(std::abs(value)); }

// A Householder reduction to tridiagonal form, then the QL algorithm with implicit shifts. The
// letters are those of the textbooks.
class EigenSolver {
 public:
  using Vector = std::array<int64_t, 3>;
  using Matrix = std::array<Vector, 3>;

  EigenSolver(const Matrix& symmetric, int fractionBits)
      : bits_(fractionBits), one_(int64_t{1} << fractionBits), v_(symmetric) {
    TridiagonalizeSymmetric3x3();
    DiagonalizeTridiagonal3x3();
  }

  int64_t eigenvalue(int index) const { return d_[index]; }

  ColourAxis eigenvector(int index) const {
    const auto entry = [&](int row) {
      return static_cast<int32_t>(std::clamp(v_[row][index], -one_, one_) >> (bits_ - kAxisBits));
    };
    return {entry(0), entry(1), entry(2)};
  }

 private:
  int64_t Mul(int64_t a, int64_t b) const {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)) >> bits_;
  }

  int64_t Div(int64_t a, int64_t b) const { return b == 0 ? 0 : (a << bits_) / b; }

  int64_t Sqrt(int64_t value) const { return value > 0 ? IntegerSqrt64(value << bits_) : 0; }

  // sqrt(a^2 + b^2), but never 0. Values too large to square are scaled down first.
  int64_t Hypot(int64_t a, int64_t b) const {
    const int64_t larger = std::max(std::abs(a), std::abs(b));
    const int excess = std::max(BitWidth(larger) - 31, 0);
    const int64_t root = Sqrt((Square(a >> excess) >> bits_) + (Square(b >> excess) >> bits_));
    return root > 0 ? root << excess : std::max<int64_t>(larger, 1);
  }

  void TridiagonalizeSymmetric3x3() {
    d_ = v_[2];
    for (int i = 2; i > 0; --i) {
      const int64_t h = ReflectRow(i);
      for (int j = 0; j < i; ++j) {
        d_[j] = v_[i - 1][j];
        v_[i][j] = 0;
      }
      d_[i] = h;
    }
    for (int i = 0; i < 2; ++i) AccumulateReflection(i);
    d_ = v_[2];
    v_[2] = {0, 0, one_};
  }

  // Clears row i left of the sub-diagonal. Leaves the reflection's vector u in column i and
  // returns |u|^2 / 2.
  int64_t ReflectRow(int i) {
    int64_t scale = 0;
    for (int k = 0; k < i; ++k) scale += std::abs(d_[k]);
    if (scale == 0) {
      e_[i] = 0;
      for (int j = 0; j < i; ++j) v_[j][i] = 0;
      return 0;
    }
    int64_t h = 0;
    for (int k = 0; k < i; ++k) {
      d_[k] = Div(d_[k], scale);
      h += Mul(d_[k], d_[k]);
    }
    const int64_t f = d_[i - 1];
    const int64_t g = f > 0 ? -Sqrt(h) : Sqrt(h);
    e_[i] = Mul(scale, g);
    h -= Mul(f, g);
    d_[i - 1] = f - g;
    ReflectLeadingBlock(i, h);
    return h;
  }

  // A -= u q' + q u', with p = A u / h and q = p - u (u' p) / 2h, on the lower triangle.
  void ReflectLeadingBlock(int size, int64_t h) {
    int64_t projection = 0;
    for (int j = 0; j < size; ++j) {
      v_[j][size] = d_[j];
      int64_t product = 0;
      for (int k = 0; k < size; ++k) product += Mul(v_[std::max(j, k)][std::min(j, k)], d_[k]);
      e_[j] = Div(product, h);
      projection += Mul(e_[j], d_[j]);
    }
    const int64_t half = Div(projection, 2 * h);
    for (int j = 0; j < size; ++j) e_[j] -= Mul(half, d_[j]);
    for (int j = 0; j < size; ++j) {
      for (int k = j; k < size; ++k) v_[k][j] -= Mul(d_[j], e_[k]) + Mul(e_[j], d_[k]);
    }
  }

  void AccumulateReflection(int i) {
    v_[2][i] = v_[i][i];
    v_[i][i] = one_;
    if (const int64_t h = d_[i + 1]; h != 0) {
      for (int k = 0; k <= i; ++k) d_[k] = Div(v_[k][i + 1], h);
      for (int j = 0; j <= i; ++j) {
        int64_t g = 0;
        for (int k = 0; k <= i; ++k) g += Mul(v_[k][i + 1], v_[k][j]);
        for (int k = 0; k <= i; ++k) v_[k][j] -= Mul(g, d_[k]);
      }
    }
    for (int k = 0; k <= i; ++k) v_[k][i + 1] = 0;
  }

  void DiagonalizeTridiagonal3x3() {
    e_ = {e_[1], e_[2], 0};
    int64_t shift = 0;
    int64_t magnitude = 0;
    for (int l = 0; l < 3; ++l) {
      magnitude = std::max(magnitude, std::abs(d_[l]) + std::abs(e_[l]));
      const auto isNegligible = [&](int i) { return std::abs(e_[i]) <= magnitude >> bits_; };
      int m = l;
      while (m < 2 && !isNegligible(m)) ++m;
      for (int sweep = 0; sweep < kMaxSweeps && m > l && !isNegligible(l); ++sweep) {
        shift += ShiftOrigin(l);
        Sweep(l, m);
      }
      d_[l] += shift;
      e_[l] = 0;
    }
    SwapAxes(0, static_cast<int>(std::ranges::min_element(d_) - d_.begin()));
    if (d_[2] < d_[1]) SwapAxes(1, 2);
  }

  // Subtracts from the diagonal, and returns, the eigenvalue of the 2 x 2 block at l that is nearer
  // to d[l].
  int64_t ShiftOrigin(int l) {
    const int64_t g = d_[l];
    const int64_t p = Div(d_[l + 1] - g, 2 * e_[l]);
    const int64_t r = p < 0 ? -Hypot(p, one_) : Hypot(p, one_);
    d_[l] = Div(e_[l], p + r);
    d_[l + 1] = Mul(p + r, e_[l]);
    const int64_t shift = g - d_[l];
    if (l == 0) d_[2] -= shift;
    return shift;
  }

  // Plane rotations, of cosine c and sine s, from row m up to row l.
  void Sweep(int l, int m) {
    const int64_t nextDiagonal = d_[l + 1];
    const int64_t nextCoupling = e_[l + 1];
    int64_t p = d_[m];
    int64_t c = one_, c2 = one_, c3 = one_;
    int64_t s = 0, s2 = 0;
    for (int i = m - 1; i >= l; --i) {
      c3 = c2;
      c2 = c;
      s2 = s;
      const int64_t g = Mul(c, e_[i]);
      const int64_t h = Mul(c, p);
      const int64_t r = Hypot(p, e_[i]);
      e_[i + 1] = Mul(s, r);
      s = Div(e_[i], r);
      c = Div(p, r);
      p = Mul(c, d_[i]) - Mul(s, g);
      d_[i + 1] = h + Mul(s, Mul(c, g) + Mul(s, d_[i]));
      for (Vector& row : v_) {
        const int64_t right = row[i + 1];
        row[i + 1] = Mul(s, row[i]) + Mul(c, right);
        row[i] = Mul(c, row[i]) - Mul(s, right);
      }
    }
    p = -Div(Mul(Mul(Mul(Mul(nextCoupling, e_[l]), c3), s2), s), nextDiagonal);
    e_[l] = Mul(s, p);
    d_[l] = Mul(c, p);
  }

  void SwapAxes(int a, int b) {
    std::swap(d_[a], d_[b]);
    for (Vector& row : v_) std::swap(row[a], row[b]);
  }

  const int bits_;
  const int64_t one_;
  Matrix v_;    // The matrix, and in the end its eigenvectors as columns.
  Vector d_{};  // The diagonal, and in the end the eigenvalues.
  Vector e_{};  // The sub-diagonal.
};

}  // namespace

PrincipalAxes ComputePrincipalAxes3x3(const std::array<int32_t, 9>& matrix, int matrixBits,
                                      int solverBits) {
  const auto widened = [&](int32_t entry) { return int64_t{entry} << (solverBits - matrixBits); };
  int excess = 0;
  for (const int32_t entry : matrix) {
    excess = std::max(excess, BitWidth(widened(entry)) - kMaxEntryBits);
  }
  EigenSolver::Matrix scaled;
  for (int i = 0; i < 9; ++i) scaled[i / 3][i % 3] = widened(matrix[i]) >> excess;

  const EigenSolver solver(scaled, solverBits);
  PrincipalAxes result;
  for (int i = 0; i < 3; ++i) {
    result.axes[i] = solver.eigenvector(i);
    result.variances[i] = solver.eigenvalue(i) << excess;
  }
  return result;
}

}  // namespace mirel
