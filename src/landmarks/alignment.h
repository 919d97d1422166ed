// The scaled turn that best lays one set of points on another.
#pragma once

#include <cstdint>
#include <span>

#include "landmarks/shape.h"

namespace mirel::landmarks {

// a = s cos(angle) and b = s sin(angle), Q10.
struct ScaledTurn {
  int64_t a;
  int64_t b;

  // Least squares: takes `points`, about their centroid, to the Q16 points `referenceAt(i)`.
  template <typename ReferenceAt>
  static ScaledTurn Aligning(std::span<const Point> points, ReferenceAt referenceAt) {
    const Point centroid = Centroid(points);
    ScaledTurn turn = {0, 0};
    int64_t spread = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const Point point = points[i] - centroid;
      const Point reference = referenceAt(static_cast<int>(i));
      const auto product = [](int64_t q16, int64_t q10) { return ((q16 >> 10) * (q10 >> 4)) >> 2; };
      turn.a += product(reference.x, point.x) + product(reference.y, point.y);
      turn.b += product(reference.y, point.x) - product(reference.x, point.y);
      spread += Square<int64_t>(RoundShift<10>(point.x)) + Square<int64_t>(RoundShift<10>(point.y));
    }
    return spread == 0 ? turn : ScaledTurn{turn.a / spread, turn.b / spread};
  }

  // 1 / s^2 in Q10; 0 where there is no inverse.
  constexpr int64_t InverseSquare() const {
    const int64_t square = a * a + b * b;
    return square == 0 ? 0 : (1 << 30) / square;
  }

  constexpr Point Apply(Point v) const {
    return BoundedPoint(((a * v.x) >> 10) - ((b * v.y) >> 10),
                        ((b * v.x) >> 10) + ((a * v.y) >> 10));
  }

  constexpr Point Undo(Point v) const {
    const int64_t inverseSquare = InverseSquare();
    const int64_t x = (v.x * inverseSquare) >> 10;
    const int64_t y = (v.y * inverseSquare) >> 10;
    return BoundedPoint(((a * x) >> 10) + ((b * y) >> 10), ((a * y) >> 10) - ((b * x) >> 10));
  }
};

}  // namespace mirel::landmarks
