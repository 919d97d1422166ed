// Tone curves that are given by a few of their entries, filled in at compile time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "image/tone.h"

namespace mirel {

// Entries 0, 16, ... 240 and 255.
using CurveKnots = std::array<int, 17>;

struct CurveEntry {
  int index;
  int value;
};

// Monotone cubic interpolation (Fritsch and Butland): the curve is smooth, passes through every
// knot and extra entry, and between two neighbouring ones stays between their values.
consteval ToneLut SmoothCurve(const CurveKnots& knots,
                              std::initializer_list<CurveEntry> extra = {}) {
  std::array<CurveEntry, 256> known{};
  int count = 0;
  for (int i = 0; i < 17; ++i) known[count++] = {std::min(16 * i, 255), knots[i]};
  for (const CurveEntry entry : extra) known[count++] = entry;
  std::sort(known.begin(), known.begin() + count,
            [](CurveEntry a, CurveEntry b) { return a.index < b.index; });

  const auto length = [&](int k) { return 1.0 * (known[k + 1].index - known[k].index); };
  const auto chord = [&](int k) { return (known[k + 1].value - known[k].value) / length(k); };
  const auto slope = [&](int k) {
    if (k == 0 || k == count - 1) return chord(std::min(k, count - 2));
    if (chord(k - 1) * chord(k) <= 0) return 0.0;
    const double before = length(k - 1) + 2 * length(k);
    const double after = 2 * length(k - 1) + length(k);
    return (before + after) / (before / chord(k - 1) + after / chord(k));
  };

  ToneLut curve{};
  for (int k = 0; k + 1 < count; ++k) {
    for (int i = known[k].index; i <= known[k + 1].index; ++i) {
      const double t = (i - known[k].index) / length(k);
      const double bend = (1 - t) * (slope(k) - chord(k)) - t * (slope(k + 1) - chord(k));
      const double value = known[k].value + length(k) * t * (chord(k) + (1 - t) * bend);
      curve[i] = static_cast<uint8_t>(value + 0.5);
    }
  }
  return curve;
}

// The natural cubic spline through the knots, which run from index 0 to index 255: on the piece
// from knot k to knot k + 1, with h = x[k+1] - x[k], a = (x[k+1] - i) / h and b = (i - x[k]) / h,
//   curve[i] = a y[k] + b y[k+1] + ((a^3 - a) m[k] + (b^3 - b) m[k+1]) h^2 / 6,
// the second derivatives m solving, for every inner knot,
//   h[k-1] m[k-1] + 2 (h[k-1] + h[k]) m[k] + h[k] m[k+1]
//     = 6 ((y[k+1] - y[k]) / h[k] - (y[k] - y[k-1]) / h[k-1]),
// with m = 0 at both ends. Rounded to the nearest integer, halves up, and kept in 0..255.
consteval ToneLut NaturalCurve(std::initializer_list<CurveEntry> knots) {
  constexpr int kMaxKnots = 16;
  std::array<double, kMaxKnots> x{}, y{}, h{}, below{}, diagonal{}, above{}, right{};
  int count = 0;
  for (const CurveEntry knot : knots) {
    x[count] = knot.index;
    y[count++] = knot.value;
  }
  for (int k = 0; k + 1 < count; ++k) h[k] = x[k + 1] - x[k];
  diagonal[0] = diagonal[count - 1] = 1;
  for (int k = 1; k + 1 < count; ++k) {
    below[k] = h[k - 1];
    diagonal[k] = 2 * (h[k - 1] + h[k]);
    above[k] = h[k];
    right[k] = 6 * ((y[k + 1] - y[k]) / h[k] - (y[k] - y[k - 1]) / h[k - 1]);
  }
  // The tridiagonal system, forward and then back.
  std::array<double, kMaxKnots> ratio{}, partial{}, second{};
  for (int k = 1; k < count; ++k) {
    const double pivot = diagonal[k] - below[k] * ratio[k - 1];
    ratio[k] = k + 1 < count ? above[k] / pivot : 0;
    partial[k] = (right[k] - below[k] * partial[k - 1]) / pivot;
  }
  second[count - 1] = partial[count - 1];
  for (int k = count - 2; k >= 0; --k) second[k] = partial[k] - ratio[k] * second[k + 1];

  ToneLut curve{};
  for (int i = 0, k = 0; i < 256; ++i) {
    while (k < count - 2 && i > x[k + 1]) ++k;
    const double a = (x[k + 1] - i) / h[k];
    const double b = (i - x[k]) / h[k];
    const double value =
        a * y[k] + b * y[k + 1] +
        ((a * a * a - a) * second[k] + (b * b * b - b) * second[k + 1]) * h[k] * h[k] / 6;
    int rounded = static_cast<int>(value + 0.5);
    if (rounded > value + 0.5) --rounded;  // Toward minus infinity.
    curve[i] = static_cast<uint8_t>(std::clamp(rounded, 0, 255));
  }
  return curve;
}

// FNV-1a of a curve's 256 bytes, so that a curve made here can be held to the values it stands for.
consteval uint64_t CurveDigest(const ToneLut& curve) {
  uint64_t digest = 0xcbf29ce484222325;
  for (const uint8_t value : curve) digest = (digest ^ value) * 0x100000001b3;
  return digest;
}

}  // namespace mirel
