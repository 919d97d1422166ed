#include "detector/cascade/features.h"

#include <array>
#include <utility>

#include "base/fixed_point.h"

namespace mirel::detector {
namespace {

// How a symmetry row maps the feature axes onto the window axes.
struct RowMap {
  bool swapped;  // The window's x axis comes from the feature's y axis.
  bool mirrorX;  // The feature's x axis runs from the far side of the window.
  bool mirrorY;
};

constexpr std::array<RowMap, kSymmetryRows> kRowMaps = {{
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

constexpr std::array<RectKind, kFeatureKinds - kFirstRectKind> kRectKinds = {{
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

// The pixel sum over window columns [x0, x1) and rows [y0, y1), modulo 2^32.
[[gnu::always_inline]] inline uint32_t BoxSum(const WindowContext& context,
                                              std::pair<int32_t, int32_t> columns,
                                              std::pair<int32_t, int32_t> rows) {
  return Corner(context, columns.second, rows.second) -
         Corner(context, columns.first, rows.second) - Corner(context, columns.second, rows.first) +
         Corner(context, columns.first, rows.first);
}

template <int kRow>
[[gnu::always_inline]] inline uint32_t MappedBoxSum(const WindowContext& context, const auto& gx,
                                                    const auto& gy, Band x, Band y) {
  constexpr RowMap map = kRowMaps[kRow];
  if constexpr (map.swapped) return BoxSum(context, gy.Span(y), gx.Span(x));
  return BoxSum(context, gx.Span(x), gy.Span(y));
}

template <int kRow, int kKind>
[[gnu::always_inline]] inline int32_t RectValue(const WindowContext& context,
                                                const RectWeakClassifier& record) {
  constexpr RowMap map = kRowMaps[kRow];
  constexpr RectKind kind = kRectKinds[kKind - kFirstRectKind];
  const Grid<map.mirrorX> gx(context, record.x, record.w, kind.mx);
  const Grid<map.mirrorY> gy(context, record.y, record.h, kind.my);
  uint32_t value = 0;
  for (int t = 0; t < kind.terms; ++t) {
    const Term& term = kind.term[t];
    value +=
        static_cast<uint32_t>(term.weight) * MappedBoxSum<kRow>(context, gx, gy, term.x, term.y);
  }
  return static_cast<int32_t>(value);
}

template <int kRow, int kKind>
int EvaluateRect(const WindowContext& context, const void* record) {
  const auto& weak = *static_cast<const RectWeakClassifier*>(record);
  return weak.table[RectFeatureIndex(RectValue<kRow, kKind>(context, weak), context, weak.shift)];
}

// Cells are numbered 3 * (i + 1) + (j + 1) over rows i and columns j of -1, 0, 1. A retained
// cell gives 1 when 8 * cell > total of the eight retained cells; the first bit 7. The 3 x 3
// cells take the 16 corners of their grid.
template <int kRow, int kKind>
int EvaluateCensus(const WindowContext& context, const void* record) {
  constexpr RowMap map = kRowMaps[kRow];
  const auto& weak = *static_cast<const CensusWeakClassifier*>(record);
  const Grid<map.mirrorX> gx(context, weak.x, 1, 2);
  const Grid<map.mirrorY> gy(context, weak.y, 1, 2);
  const auto lines = [](const auto& grid) {
    return std::array<int32_t, 4>{grid.Line(-1), grid.Line(0), grid.Line(1), grid.Line(2)};
  };
  const std::array<int32_t, 4> fx = lines(gx);
  const std::array<int32_t, 4> fy = lines(gy);
  const std::array<int32_t, 4>& wx = map.swapped ? fy : fx;
  const std::array<int32_t, 4>& wy = map.swapped ? fx : fy;
  std::array<std::array<uint32_t, 4>, 4> corner;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) corner[r][c] = Corner(context, wx[c], wy[r]);
  std::array<uint32_t, 9> cells;
  uint32_t total = 0;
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
    if (cell != kKind) total += cells[cell];
  }
  int code = 0;
  for (int cell = 0; cell < 9; ++cell) {
    if (cell == kKind) continue;
    code = (code << 1) | (static_cast<int32_t>(total - 8 * cells[cell]) < 0 ? 1 : 0);
  }
  return weak.table[code];
}

template <int kRow, int kKind>
constexpr FeatureEvaluator Evaluator() {
  if constexpr (kKind < kCensusKinds)
    return &EvaluateCensus<kRow, kKind>;
  else
    return &EvaluateRect<kRow, kKind>;
}

template <int kRow, size_t... kKinds>
constexpr EvaluatorRow Row(std::index_sequence<kKinds...>) {
  return {Evaluator<kRow, static_cast<int>(kKinds)>()...};
}

using RectValueFunction = int32_t (*)(const WindowContext&, const RectWeakClassifier&);

template <int kRow, size_t... kKinds>
constexpr std::array<RectValueFunction, kFeatureKinds - kFirstRectKind> ValueRow(
    std::index_sequence<kKinds...>) {
  return {&RectValue<kRow, kFirstRectKind + static_cast<int>(kKinds)>...};
}

template <size_t... kRows>
constexpr auto ValueTable(std::index_sequence<kRows...>) {
  return std::array{ValueRow<static_cast<int>(kRows)>(
      std::make_index_sequence<kFeatureKinds - kFirstRectKind>())...};
}

constexpr auto kRectValues = ValueTable(std::make_index_sequence<kSymmetryRows>());

template <size_t... kRows>
constexpr std::array<EvaluatorRow, kSymmetryRows> EvaluatorTable(std::index_sequence<kRows...>) {
  return {Row<static_cast<int>(kRows)>(std::make_index_sequence<kFeatureKinds>())...};
}

}  // namespace

constexpr std::array<EvaluatorRow, kSymmetryRows> kFeatureEvaluators =
    EvaluatorTable(std::make_index_sequence<kSymmetryRows>());

int RectFeatureIndex(int32_t value, const WindowContext& context, int shift) {
  constexpr int32_t kLimit = 1 << 20;
  int32_t t = WrappingMultiply(value, context.varianceNormaliser) >> shift;
  t = WrappingMultiply(t, context.scaleNormaliser);
  t = std::clamp(t, -kLimit, kLimit - 1);
  return (t + kLimit) >> 15;
}

int32_t RectFeatureValue(int row, const WindowContext& context, const RectWeakClassifier& record) {
  return kRectValues[row][record.kind - kFirstRectKind](context, record);
}

}  // namespace mirel::detector
