// Tone curves that are given by a few of their entries, filled in at compile time.
#pragma once

#include <algorithm>
#include <array>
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

}  // namespace mirel
