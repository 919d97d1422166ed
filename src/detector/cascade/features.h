// The weak classifiers of the cascades and the evaluators that score them on a window.
//
// A feature is a set of weighted rectangles on a grid of the base window (S feature units wide).
// Along each feature axis grid line i (from -1 to M) lies at f + i * d, f being the record's x
// (or y) and d its w (or h); census features have d = 1 and M = 2. An evaluator scales the grid
// to the window, reads the rectangle sums from the integral image and turns the feature into an
// index of the record's lookup table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirel::detector {

inline constexpr int kCensusKinds = 9;    // 0..8: the 3 x 3 cells, kind k leaving cell k out.
inline constexpr int kFirstRectKind = 9;  // 9..16: the rectangle kinds.
inline constexpr int kFeatureKinds = 17;
inline constexpr int kSymmetryRows = 8;
inline constexpr int kRectBins = 64;
inline constexpr int kCensusCodes = 256;

// What the caller fills for each window; read-only for the evaluators.
struct WindowContext {
  const uint32_t* corner;      // Corner P(0, 0): the integral element at (x0 - 1, y0 - 1).
  int32_t stride;              // Of the integral image, in elements.
  int32_t scale;               // Q10.
  int32_t angle;               // Degrees; not read by the evaluators.
  int32_t cellSide;            // scale >> 10: census cells are whole pixels, 0 below scale 1.
  int32_t cellRowStep;         // cellSide * stride.
  int32_t baseWindow;          // S: 22, or 14.
  int32_t varianceNormaliser;  // About 1024 / (standard deviation of the window's luma).
  int32_t scaleNormaliser;     // 2^30 / scale^2, at least 1.
  int32_t sensitivity;         // Not read by the evaluators.
  const void* row;             // The evaluator row in use; not read by the evaluators.
};

// Kinds 0..8. x and y are the top-left corner of the centre cell.
struct CensusWeakClassifier {
  int32_t threshold;  // Of the running sum, once this classifier has been added.
  uint8_t kind;
  uint8_t x;
  uint8_t y;
  uint8_t zero;
  const int16_t* table;  // kCensusCodes scores.
};

// Kinds 9..16.
struct RectWeakClassifier {
  int32_t threshold;
  uint8_t kind;
  uint8_t x;
  uint8_t y;
  uint8_t w;
  uint8_t h;
  uint8_t shift;
  uint8_t zero[2];
  const int16_t* table;  // kRectBins scores.
};

// Where a rectangle record's grid lies for one window scale, in elements from the window's corner
// P(0, 0): line -1 of both window axes at `first`, line b of its y axis b * rowStep further, the
// a-th corner on a line a * columnStep further.
struct RectCorners {
  int32_t first;
  int32_t rowStep;
  int32_t columnStep;
};

// Returns the record's table entry for the window. `record` points to a CensusWeakClassifier for
// kinds 0..8 and to a RectWeakClassifier for kinds 9..16.
using FeatureEvaluator = int (*)(const WindowContext& context, const void* record);

// Row r maps the feature onto the window in one of the 8 symmetries of the square:
// 0 reflection in the anti-diagonal, 1 top-bottom mirror, 2 reflection in the main diagonal,
// 3 left-right mirror, 4 rotation by 180 degrees, 5 rotation by 90 degrees with the feature's
// top edge to the window's left edge, 6 the same to the right edge, 7 identity. Column = kind.
using EvaluatorRow = std::array<FeatureEvaluator, kFeatureKinds>;
extern const std::array<EvaluatorRow, kSymmetryRows> kFeatureEvaluators;

inline constexpr int kIdentityRow = 7;
inline constexpr int kLeftRightMirrorRow = 3;

// The raw weighted sum of a rectangle feature (kinds 9..16), before any normaliser, through the
// same kernel as the pre-tests of window classification, chosen by row and kind at run time.
int32_t RectFeatureValue(int row, const WindowContext& context, const RectWeakClassifier& record);

// A rectangle feature's lookup index before the table is read, 0..63:
// t = ((value * n) >> shift) * scale normaliser (32-bit products, arithmetic shift), saturated to
// -2^20 .. 2^20 - 1, index = (t + 2^20) >> 15.
int RectFeatureIndex(int32_t value, const WindowContext& context, int shift);

}  // namespace mirel::detector
