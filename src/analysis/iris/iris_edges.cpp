#include "analysis/iris/iris_edges.h"

#include <cstdlib>

namespace mirel {
namespace {

// An edge counts when it is more than this many times as strong as the weakest row.
constexpr int kMinProminence = 5;

// The vertical Sobel gradient, positive where it gets brighter downward, summed along a part of a
// row. The border of the patch has none.
int GradientSum(ConstGrayView eye, int y, int firstColumn, int lastColumn) {
  if (y < 1 || y > eye.height - 2) return 0;
  const auto rise = [&](int x) { return eye.at(x, y + 1) - eye.at(x, y - 1); };
  int sum = 0;
  for (int x = std::max(firstColumn, 1); x <= std::min(lastColumn, eye.width - 2); ++x) {
    sum += rise(x - 1) + 2 * rise(x) + rise(x + 1);
  }
  return sum;
}

// The row of the band on which the brightness changes most in the direction of `sign`.
std::optional<int> StrongestEdge(ConstGrayView eye, const Rect& band, int sign) {
  std::optional<int> row;
  int strongest = 0;
  int weakest = INT32_MAX;
  for (int y = band.y; y < Bottom(band); ++y) {
    const int gradient = sign * GradientSum(eye, y, band.x, Right(band) - 1);
    weakest = std::min(weakest, std::abs(gradient));
    if (gradient > strongest) {
      strongest = gradient;
      row = y;
    }
  }
  return row && strongest > kMinProminence * weakest ? row : std::nullopt;
}

}  // namespace

std::optional<IrisEdges> FindIrisEdges(ConstGrayView eye, const Circle& iris) {
  const auto [x, y] = iris.centre;
  const int reach = std::min({3 * iris.radius / 2, x, y, eye.width - 1 - x, eye.height - 1 - y});
  if (reach == 0) return std::nullopt;

  const auto top = StrongestEdge(eye, {x - reach, y - reach + 1, 2 * reach + 1, reach - 1}, -1);
  const auto bottom = StrongestEdge(eye, {x - reach, y + 1, 2 * reach + 1, reach}, +1);
  // The upper edge is where the lashes begin; the iris shows a little lower.
  return IrisEdges{top ? *top + iris.radius / 8 : y - iris.radius,
                   bottom.value_or(y + iris.radius)};
}

}  // namespace mirel
