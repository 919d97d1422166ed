#include "base/spline.h"

#include <algorithm>

#include "base/fixed_point.h"

namespace mirel {
namespace {

using Knot = Curve::Knot;

// These two limits keep every product below within 64 bits.
constexpr int32_t kMaxCoordinate = 1 << 16;
constexpr int64_t kMaxIntervalsExtrapolated = 1000;

constexpr int64_t kMaxOrdinate = 1 << 24;

int32_t LimitCoordinate(int32_t value) {
  return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

int32_t LimitBend(int64_t secondDerivative) {
  return static_cast<int32_t>(std::clamp<int64_t>(secondDerivative, -7208, 7209));
}

int64_t MultiplyQ16(int64_t a, int64_t b) { return (a * b) >> 16; }
int64_t DivideQ16(int64_t a, int64_t b) { return a * kOneQ16 / b; }

int64_t SlopeQ16(const Knot& from, const Knot& to) {
  return DivideQ16(to.ordinate - from.ordinate, to.abscissa - from.abscissa);
}

// Returns whether it changed anything.
bool SeparateEqualAbscissas(std::span<Knot> knots) {
  bool changed = false;
  for (size_t i = 0; i < knots.size(); ++i) {
    for (Knot& later : knots.subspan(i + 1)) {
      if (later.abscissa != knots[i].abscissa) continue;
      ++later.abscissa;
      changed = true;
    }
  }
  return changed;
}

// (w^3 - w) * y'' for the weight w of a knot, in Q16.
int64_t CubicTerm(int64_t weight, const Knot& knot) {
  return MultiplyQ16(MultiplyQ16(MultiplyQ16(weight, weight), weight) - weight,
                     knot.secondDerivative);
}

}  // namespace

Curve SetupLipCurves(std::span<const Point> points, CurveAxis axis) {
  Curve curve;
  curve.count = static_cast<int>(std::min<size_t>(points.size(), kMaxCurveKnots));
  const std::span<Knot> knots(curve.knots.data(), curve.count);
  for (size_t i = 0; i < knots.size(); ++i) {
    const int32_t x = LimitCoordinate(points[i].x);
    const int32_t y = LimitCoordinate(points[i].y);
    knots[i] = axis == CurveAxis::kByColumn ? Knot{x, y} : Knot{y, x};
  }
  while (SeparateEqualAbscissas(knots)) {
  }
  for (auto knot = knots.begin(); knot != knots.end(); ++knot) {
    std::iter_swap(knot, std::ranges::min_element(knot, knots.end(), {}, &Knot::abscissa));
  }
  return curve;
}

// The tridiagonal system of an interpolating spline. The forward sweep leaves
// y''[i] = factor[i] * y''[i + 1] + rest[i]; the factors are limited like the derivatives.
void FitCurveSlopes(Curve& curve) {
  if (curve.count < 2) return;
  auto& knots = curve.knots;
  const int last = curve.count - 1;

  std::array<int64_t, kMaxCurveKnots> factor{};
  std::array<int64_t, kMaxCurveKnots> rest{};
  for (int i = 1; i < last; ++i) {
    const int64_t span = knots[i + 1].abscissa - knots[i - 1].abscissa;
    const int64_t leftShare = DivideQ16(knots[i].abscissa - knots[i - 1].abscissa, span);
    const int64_t pivot = MultiplyQ16(leftShare, factor[i - 1]) + 2 * kOneQ16;
    const int64_t slopeChange = SlopeQ16(knots[i], knots[i + 1]) - SlopeQ16(knots[i - 1], knots[i]);
    factor[i] = LimitBend(DivideQ16(leftShare - kOneQ16, pivot));
    rest[i] = DivideQ16(6 * slopeChange / span - MultiplyQ16(leftShare, rest[i - 1]), pivot);
  }

  // A level tangent at the end: y''[last] + y''[last - 1] / 2 = -3 * slope / width.
  const int64_t levelling =
      MultiplyQ16(DivideQ16(3, knots[last].abscissa - knots[last - 1].abscissa),
                  -SlopeQ16(knots[last - 1], knots[last]));
  knots[last].secondDerivative =
      LimitBend(DivideQ16(levelling - (rest[last - 1] >> 1), (factor[last - 1] >> 1) + kOneQ16));

  for (int i = last - 1; i >= 0; --i) {
    knots[i].secondDerivative =
        LimitBend(MultiplyQ16(factor[i], knots[i + 1].secondDerivative) + rest[i]);
  }
}

// y = a y0 + b y1 + ((a^3 - a) y0'' + (b^3 - b) y1'') h^2 / 6, with the linear weights a and b of
// the two knots in Q16 and their distance h.
int32_t SampleCurve(const Curve& curve, int32_t abscissa) {
  if (curve.count < 2) return curve.knots[0].ordinate;
  int interval = 0;
  while (interval + 2 < curve.count && abscissa >= curve.knots[interval + 1].abscissa) ++interval;
  const Knot& left = curve.knots[interval];
  const Knot& right = curve.knots[interval + 1];

  const int64_t width = right.abscissa - left.abscissa;
  const int64_t reach = kMaxIntervalsExtrapolated * width;
  const int64_t offset =
      std::clamp(int64_t{LimitCoordinate(abscissa)} - left.abscissa, -reach, reach);
  const int64_t leftWeight = DivideQ16(width - offset, width);
  const int64_t rightWeight = DivideQ16(offset, width);

  const int64_t bend = (CubicTerm(leftWeight, left) + CubicTerm(rightWeight, right)) / 6;
  const int64_t ordinate =
      leftWeight * left.ordinate + rightWeight * right.ordinate + bend * Square(width);
  return static_cast<int32_t>(std::clamp(RoundShiftUp<16>(ordinate), -kMaxOrdinate, kMaxOrdinate));
}

}  // namespace mirel
