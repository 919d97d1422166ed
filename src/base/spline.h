// Cubic splines through a few landmarks, such as the contours of the lips.
//
//   const Curve lip = FitCurve(landmarks, CurveAxis::kByColumn);
//   const int row = SampleCurve(lip, column);
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"

namespace mirel {

inline constexpr int kMaxCurveKnots = 7;

enum class CurveAxis {
  kByColumn,  // A row for each column: y(x).
  kByRow,     // A column for each row: x(y).
};

// A function through knots whose abscissas increase.
struct Curve {
  struct Knot {
    int32_t abscissa = 0;
    int32_t ordinate = 0;
    int32_t secondDerivative = 0;  // Q16.
  };

  std::array<Knot, kMaxCurveKnots> knots;
  int count = 0;
};

// Knots from 2 to kMaxCurveKnots points, sorted by abscissa. Of two equal abscissas the later one
// moves up by a pixel. Coordinates are limited to +-65536, well outside every image.
Curve SetupLipCurves(std::span<const Point> points, CurveAxis axis);

// Fills in the second derivatives: none at the first knot, a level tangent at the last, and
// nowhere beyond about +-0.11, which keeps the curve from swinging between close knots.
void FitCurveSlopes(Curve& curve);

inline Curve FitCurve(std::span<const Point> points, CurveAxis axis) {
  Curve curve = SetupLipCurves(points, axis);
  FitCurveSlopes(curve);
  return curve;
}

// The ordinate to the nearest pixel, within +-2^24. Outside the knots the cubic of the first or
// last interval goes on. Safe for any abscissa.
int32_t SampleCurve(const Curve& curve, int32_t abscissa);

}  // namespace mirel
