// The kernels that score a weak classifier on a window, one template per symmetry row and kind:
// the per-record evaluators and the typed stage loops are both made of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/fixed_point.h"
#include "detector/cascade/features.h"

namespace mirel::detector::kernels {

// How a symmetry row maps the feature axes onto the window axes.
struct RowMap {
  bool swapped;  // The window's x axis comes from the feature's y axis.
  bool mirrorX;  // The feature's x axis runs from the far side of the window.
  bool mirrorY;
};

inline constexpr std::array<RowMap, kSymmetryRows> kRowMaps = {{
    {true, true, true},     // 0: reflection in the anti-diagonal
    {false, false, true},   // 1: top-bottom mirror
    {true, false, false},   // 2: reflection in the main diagonal
    {false, true, false},   // 3: left-right mirror
    {false, true, true},    // 4: rotation by 180 degrees
    {true, true, false},    // 5: window x from feature y, window y from feature x mirrored
    {true, false, true},    // 6: window x from feature y mirrored, window y from feature x
    {false, false, false},  // 7: identity
}};

// The band between grid lines `from` and `to`.
struct Band {
  int8_t from;
  int8_t to;
};

struct Term {
  int8_t weight;
  Band x;
  Band y;
};

struct RectKind {
  int8_t mx;  // Highest grid index along the feature's x axis.
  int8_t my;
  int8_t terms;
  std::array<Term, 4> term;
};

inline constexpr std::array<RectKind, kFeatureKinds - kFirstRectKind> kRectKinds = {{
    {1, 0, 2, {{{1, {-1, 0}, {-1, 0}}, {-1, {0, 1}, {-1, 0}}}}},  // 9: left minus right
    {0, 1, 2, {{{1, {-1, 0}, {-1, 0}}, {-1, {-1, 0}, {0, 1}}}}},  // 10: top minus bottom
    {2, 0, 2, {{{1, {-1, 2}, {-1, 0}}, {-3, {0, 1}, {-1, 0}}}}},  // 11: thirds, across
    {0, 2, 2, {{{1, {-1, 0}, {-1, 2}}, {-3, {-1, 0}, {0, 1}}}}},  // 12: thirds, down
    {1,
     1,
     4,
     {{{1, {-1, 0}, {-1, 0}},
       {1, {0, 1}, {0, 1}},  // 13: checkerboard
       {-1, {0, 1}, {-1, 0}},
       {-1, {-1, 0}, {0, 1}}}}},
    {2, 2, 2, {{{1, {-1, 2}, {-1, 2}}, {-9, {0, 1}, {0, 1}}}}},   // 14: ring minus centre
    {3, 0, 2, {{{1, {-1, 3}, {-1, 0}}, {-2, {0, 2}, {-1, 0}}}}},  // 15: quarters, across
    {0, 3, 2, {{{1, {-1, 0}, {-1, 3}}, {-2, {-1, 0}, {0, 2}}}}},  // 16: quarters, down
}};

// The grid of one feature axis in window corner coordinates: line i at reference + i * step.
// The reference and the step are scaled separately. On a mirrored axis line -1 falls on the low
// end S - f - M * d of the mirrored extent, and the bands reverse their order.
template <bool kMirrored>
struct Grid {
  int32_t reference;
  int32_t step;
  int highest;

  Grid(const WindowContext& context, int f, int d, int m)
      : reference((context.scale * (kMirrored ? context.baseWindow - f - (m - 1) * d : f)) >> 10),
        step((context.scale * d) >> 10),
        highest(m) {}

  int32_t Line(int i) const { return reference + i * step; }

  std::pair<int32_t, int32_t> Span(Band band) const {
    if constexpr (kMirrored) return {Line(highest - 1 - band.to), Line(highest - 1 - band.from)};
    return {Line(band.from), Line(band.to)};
  }
};

[[gnu::always_inline]] inline uint32_t Corner(const WindowContext& context, int32_t x, int32_t y) {
  return context.corner[y * context.stride + x];
}

// A kind's terms as weights of the corners of its grid in window orientation: weight[b][a] for
// the b-th line of the window's y axis and the a-th of its x axis, counting from line -1. A box
// over lines [x0, x1] x [y0, y1] puts +w on (x1, y1) and (x0, y0) and -w on the other two.
struct CornerWeights {
  int xLines;
  int yLines;
  std::array<std::array<int8_t, 5>, 5> weight;
};

template <int kRow, int kKind>
constexpr CornerWeights WindowCornerWeights() {
  constexpr RowMap map = kRowMaps[kRow];
  constexpr RectKind kind = kRectKinds[kKind - kFirstRectKind];
  // Grid lines -1..M of a feature axis are entries 0..M + 1; a mirrored axis reverses the bands.
  const auto entries = [](Band band, int highest, bool mirrored) {
    if (mirrored) return std::pair<int, int>{highest - band.to, highest - band.from};
    return std::pair<int, int>{band.from + 1, band.to + 1};
  };
  CornerWeights corners{};
  corners.xLines = (map.swapped ? kind.my : kind.mx) + 2;
  corners.yLines = (map.swapped ? kind.mx : kind.my) + 2;
  for (int t = 0; t < kind.terms; ++t) {
    const Term& term = kind.term[t];
    const auto fx = entries(term.x, kind.mx, map.mirrorX);
    const auto fy = entries(term.y, kind.my, map.mirrorY);
    const auto& [x0, x1] = map.swapped ? fy : fx;
    const auto& [y0, y1] = map.swapped ? fx : fy;
    corners.weight[y1][x1] += term.weight;
    corners.weight[y0][x0] += term.weight;
    corners.weight[y1][x0] -= term.weight;
    corners.weight[y0][x1] -= term.weight;
  }
  return corners;
}

// Adds the weighted corners of window grid line b, reading those of weight 0 not at all.
template <CornerWeights kCorners, int b, int... kA>
[[gnu::always_inline]] inline void AddCornerRow(uint32_t& value, const uint32_t* line, int32_t left,
                                                int32_t step, std::integer_sequence<int, kA...>) {
  ((kCorners.weight[b][kA] != 0
        ? value += static_cast<uint32_t>(kCorners.weight[b][kA]) * line[left + kA * step]
        : 0),
   ...);
}

// The weighted sum of the grid's corners, modulo 2^32: line b of the window's y axis starts at
// top + b * rowStep, and the a-th corner on it is at left + a * columnStep.
template <CornerWeights kCorners, int... kB>
[[gnu::always_inline]] inline uint32_t WeightedCorners(const uint32_t* top, ptrdiff_t rowStep,
                                                       int32_t left, int32_t columnStep,
                                                       std::integer_sequence<int, kB...>) {
  uint32_t value = 0;
  (AddCornerRow<kCorners, kB>(value, top + kB * rowStep, left, columnStep,
                              std::make_integer_sequence<int, kCorners.xLines>()),
   ...);
  return value;
}

// The record's grid scaled to the window: it depends on the scale, the base window, the stride
// and the row, not on where the window lies.
template <int kRow, int kKind>
[[gnu::always_inline]] inline RectCorners RectGridCorners(const WindowContext& context,
                                                          const RectWeakClassifier& record) {
  constexpr RowMap map = kRowMaps[kRow];
  constexpr RectKind kind = kRectKinds[kKind - kFirstRectKind];
  const Grid<map.mirrorX> gx(context, record.x, record.w, kind.mx);
  const Grid<map.mirrorY> gy(context, record.y, record.h, kind.my);
  // The window's axes: x from the first grid, y from the second.
  const auto lines = [&](const auto& windowX, const auto& windowY) {
    const int32_t stride = context.stride;
    return RectCorners{
        (windowY.reference - windowY.step) * stride + windowX.reference - windowX.step,
        windowY.step * stride, windowX.step};
  };
  return map.swapped ? lines(gy, gx) : lines(gx, gy);
}

// The raw weighted sum of a rectangle feature, modulo 2^32, from the corners of its grid: each
// corner of non-zero weight read once.
template <int kRow, int kKind>
[[gnu::always_inline]] inline int32_t RectValueAt(const uint32_t* corner, RectCorners at) {
  constexpr CornerWeights corners = WindowCornerWeights<kRow, kKind>();
  return static_cast<int32_t>(
      WeightedCorners<corners>(corner + at.first, at.rowStep, 0, at.columnStep,
                               std::make_integer_sequence<int, corners.yLines>()));
}

// The same with the grid scaled to the window on the spot.
template <int kRow, int kKind>
[[gnu::always_inline]] inline int32_t RectValue(const WindowContext& context,
                                                const RectWeakClassifier& record) {
  return RectValueAt<kRow, kKind>(context.corner, RectGridCorners<kRow, kKind>(context, record));
}

// t = ((value * n) >> shift) * scale normaliser (32-bit products, arithmetic shift), saturated
// to -2^20 .. 2^20 - 1; index = (t + 2^20) >> 15.
[[gnu::always_inline]] inline int RectIndex(int32_t value, const WindowContext& context,
                                            int shift) {
  constexpr int32_t kLimit = 1 << 20;
  int32_t t = WrappingMultiply(value, context.varianceNormaliser) >> shift;
  t = WrappingMultiply(t, context.scaleNormaliser);
  t = std::clamp(t, -kLimit, kLimit - 1);
  return (t + kLimit) >> 15;
}

template <int kRow, int kKind>
[[gnu::always_inline]] inline int RectScore(const WindowContext& context,
                                            const RectWeakClassifier& record) {
  return record.table[RectIndex(RectValue<kRow, kKind>(context, record), context, record.shift)];
}

// Calls f with the rectangle kind 9..16 as a compile-time constant: one branch on the kind.
template <typename F>
[[gnu::always_inline]] inline decltype(auto) WithRectKind(int kind, F&& f) {
  switch (kind) {
    case 9: return f(std::integral_constant<int, 9>());
    case 10: return f(std::integral_constant<int, 10>());
    case 11: return f(std::integral_constant<int, 11>());
    case 12: return f(std::integral_constant<int, 12>());
    case 13: return f(std::integral_constant<int, 13>());
    case 14: return f(std::integral_constant<int, 14>());
    case 15: return f(std::integral_constant<int, 15>());
    default: return f(std::integral_constant<int, 16>());
  }
}

// The score of a rectangle record of any kind 9..16 from the corners of its grid.
template <int kRow>
[[gnu::always_inline]] inline int AnyRectScoreAt(const WindowContext& context,
                                                 const RectWeakClassifier& record, RectCorners at) {
  return WithRectKind(record.kind, [&](auto kind) {
    const int32_t value = RectValueAt<kRow, decltype(kind)::value>(context.corner, at);
    return record.table[RectIndex(value, context, record.shift)];
  });
}

// The grid corners of a rectangle record of any kind for the window's scale.
template <int kRow>
inline RectCorners AnyRectGridCorners(const WindowContext& context,
                                      const RectWeakClassifier& record) {
  return WithRectKind(record.kind, [&](auto kind) {
    return RectGridCorners<kRow, decltype(kind)::value>(context, record);
  });
}

// The same score with the grid scaled to the window on the spot.
template <int kRow>
[[gnu::always_inline]] inline int AnyRectScore(const WindowContext& context,
                                               const RectWeakClassifier& record) {
  return WithRectKind(record.kind, [&](auto kind) {
    return RectScore<kRow, decltype(kind)::value>(context, record);
  });
}

// Where a census record's first corner lies for one window scale, in elements from P(0, 0).
template <int kRow>
[[gnu::always_inline]] inline int32_t CensusOrigin(const WindowContext& context,
                                                   const CensusWeakClassifier& record) {
  constexpr RowMap map = kRowMaps[kRow];
  const Grid<map.mirrorX> gx(context, record.x, 1, 2);
  const Grid<map.mirrorY> gy(context, record.y, 1, 2);
  // The window's 4 x 4 corners: its grid lines ascend along both axes whatever the row.
  const auto origin = [&](const auto& windowX, const auto& windowY) {
    return windowY.Line(-1) * context.stride + windowX.Line(-1);
  };
  return map.swapped ? origin(gy, gx) : origin(gx, gy);
}

// Cells are numbered 3 * (i + 1) + (j + 1) over rows i and columns j of -1, 0, 1. A retained
// cell gives 1 when 8 * cell > total of the eight retained cells; the first bit 7. The 3 x 3
// cells take the 16 corners of their grid. `kind` is the cell left out, 0..8.
// The first of the 16 corners lies `origin` elements from P(0, 0).
template <int kRow>
[[gnu::always_inline]] inline int CensusScoreAt(const WindowContext& context,
                                                const CensusWeakClassifier& record, int kind,
                                                int32_t origin) {
  constexpr RowMap map = kRowMaps[kRow];
  const uint32_t* first = context.corner + origin;
  const int32_t columnStep = context.cellSide;
  const ptrdiff_t rowStep = context.cellRowStep;
  std::array<std::array<uint32_t, 4>, 4> corner;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) corner[r][c] = first[r * rowStep + c * columnStep];
  std::array<uint32_t, 9> cells;
  for (int cell = 0; cell < 9; ++cell) {
    // The feature's cell (i, j) on the window: a mirrored axis takes its bands in reverse.
    const int i = cell / 3;
    const int j = cell % 3;
    const int fxBand = map.mirrorX ? 2 - j : j;
    const int fyBand = map.mirrorY ? 2 - i : i;
    const int column = map.swapped ? fyBand : fxBand;
    const int row = map.swapped ? fxBand : fyBand;
    cells[cell] = corner[row + 1][column + 1] - corner[row + 1][column] - corner[row][column + 1] +
                  corner[row][column];
  }
  // The nine cells together are the box of the outer corners.
  const uint32_t all = corner[3][3] - corner[3][0] - corner[0][3] + corner[0][0];
  const uint32_t total = all - cells[kind];
  // The nine bits, cell 0 highest; the left-out cell's bit is then taken out of the word.
  uint32_t bits = 0;
  for (int cell = 0; cell < 9; ++cell) {
    bits = (bits << 1) | (static_cast<int32_t>(total - 8 * cells[cell]) < 0 ? 1u : 0u);
  }
  const uint32_t below = (1u << (8 - kind)) - 1;  // The cells after the left-out one.
  const uint32_t code = ((bits >> (9 - kind)) << (8 - kind)) | (bits & below);
  return record.table[code];
}

template <int kRow>
[[gnu::always_inline]] inline int CensusScore(const WindowContext& context,
                                              const CensusWeakClassifier& record, int kind) {
  return CensusScoreAt<kRow>(context, record, kind, CensusOrigin<kRow>(context, record));
}

}  // namespace mirel::detector::kernels
