// Sines and cosines in Q16, and turning points by whole degrees.
#pragma once

#include <array>
#include <cstdint>
#include <numbers>

#include "base/fixed_point.h"
#include "mirel/types.h"

namespace mirel {

// sin(degrees) for 0 <= degrees <= 450, to make tables at compile time.
consteval double TableSine(double degrees) {
  if (degrees > 180) return -TableSine(degrees - 180);
  const double x = (degrees > 90 ? 180 - degrees : degrees) * std::numbers::pi / 180;
  double term = x;
  double sum = x;
  for (int n = 2; n < 30; n += 2) {
    term *= -x * x / (n * (n + 1));
    sum += term;
  }
  return sum;
}

consteval double TableCosine(double degrees) { return TableSine(degrees + 90); }

// Entry k belongs to 5k degrees, 0 to 360.
struct TrigTable {
  std::array<int32_t, 73> cosine;
  std::array<int32_t, 73> sine;
};

// Q16. Positive entries are rounded, negative ones cut toward zero.
extern const TrigTable kTrigTable5;

// In hundredths, rounded.
extern const TrigTable kTrigTable5Percent;

// The same direction in -179..180.
constexpr int NormalizeDegrees(int degrees) {
  const int turned = degrees % 360;
  return turned > 180 ? turned - 360 : turned <= -180 ? turned + 360 : turned;
}

// The entry of a TrigTable for -roll, to the nearest five degrees. Any roll is safe.
constexpr int UnrollIndex(int roll) { return (362 - NormalizeDegrees(roll)) % 360 / 5; }

// A turn, as its cosine and sine in Q16.
struct Rotation {
  int32_t cosine;
  int32_t sine;

  // The turn that undoes a clockwise roll, to the nearest five degrees.
  static Rotation Undoing(int roll) {
    const int index = UnrollIndex(roll);
    return {kTrigTable5.cosine[index], kTrigTable5.sine[index]};
  }

  constexpr Rotation Inverse() const { return {cosine, -sine}; }

  // (c dx - s dy, s dx + c dy), halves away from zero.
  constexpr Point operator()(Point offset) const {
    return {SaturateToInt32(RoundShift<16>(int64_t{cosine} * offset.x - int64_t{sine} * offset.y)),
            SaturateToInt32(RoundShift<16>(int64_t{cosine} * offset.y + int64_t{sine} * offset.x))};
  }
};

// Turns a point counter-clockwise about a centre, which undoes a roll of that angle.
Point RotatePoint(Point point, Point centre, int angle);

// Q16 sine and cosine of whole degrees, rounded. Any angle is safe for the sine.
int32_t SineDegrees(int degrees);
inline int32_t CosineDegrees(int degrees) { return SineDegrees(degrees + 90); }

// The degree in 0..90 whose Q16 sine is nearest; a tie goes to the larger.
int ArcSinDegrees(int32_t sine);

// The direction from one point to another in whole degrees, clockwise, in -180..180. Level is 0 or
// 180; points that coincide give 0.
int ComputeSegmentAngle(Point from, Point to);

}  // namespace mirel
