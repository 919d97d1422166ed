#include "detector/cascade/features.h"

#include <array>
#include <vector>

#include "detector/cascade/integral_image.h"
#include "support/random.h"
#include "tests/testing.h"

namespace mirel::detector {
namespace {

constexpr int kSide = 22;

// A 22 x 22 window at (1, 1) of a 23 x 23 frame, its integral image and its context.
struct Window {
  std::array<uint8_t, 23 * 23> pixels{};
  std::vector<uint32_t> sums = std::vector<uint32_t>(23 * 23);

  uint8_t& at(int x, int y) { return pixels[(y + 1) * 23 + x + 1]; }

  WindowContext Context(int32_t scale = 1024) {
    BuildIntegralImage(23, pixels.data(), 23, sums.data(), nullptr, {0, 0, 23, 23}, false);
    const int32_t cell = scale >> 10;
    return {sums.data(), 23, scale, 0, cell, cell * 23, kSide, 40, 1024, 0, nullptr};
  }
};

// Where row r takes the window pixel (x, y) from: the inverse of the row's transform.
support::Vec2 Transformed(int row, int x, int y) {
  const int m = kSide - 1;
  switch (row) {
    case 0: return {1.0 * (m - y), 1.0 * (m - x)};
    case 1: return {1.0 * x, 1.0 * (m - y)};
    case 2: return {1.0 * y, 1.0 * x};
    case 3: return {1.0 * (m - x), 1.0 * y};
    case 4: return {1.0 * (m - x), 1.0 * (m - y)};
    case 5: return {1.0 * (m - y), 1.0 * x};
    case 6: return {1.0 * y, 1.0 * (m - x)};
    default: return {1.0 * x, 1.0 * y};
  }
}

std::array<int16_t, 256> IdentityTable() {
  std::array<int16_t, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<int16_t>(i);
  return table;
}

const std::array<int16_t, 256> kIdentity = IdentityTable();

// A feature of each kind that lies inside the window.
int Evaluate(int row, const WindowContext& context, int kind) {
  const CensusWeakClassifier census{0, static_cast<uint8_t>(kind), 7, 12, 0, kIdentity.data()};
  // Every kind's grid, from x - w to x + 3w and y - h to y + 3h at most, stays inside.
  const RectWeakClassifier rect{
      0, static_cast<uint8_t>(kind), 8, 9, 3, 4, 7, {0, 0}, kIdentity.data()};
  const void* record = kind < kCensusKinds ? static_cast<const void*>(&census) : &rect;
  return kFeatureEvaluators[row][kind](context, record);
}

TEST(FeatureEvaluators, EveryRowSeesTheTransformedWindowAsTheIdentityDoes) {
  support::Random random(3, 0);
  Window plain;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) plain.at(x, y) = static_cast<uint8_t>(random.Below(256));
  const WindowContext plainContext = plain.Context();
  for (int row = 0; row < kSymmetryRows; ++row) {
    Window turned;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const support::Vec2 from = Transformed(row, x, y);
        turned.at(x, y) = plain.at(static_cast<int>(from.x), static_cast<int>(from.y));
      }
    const WindowContext turnedContext = turned.Context();
    for (int kind = 0; kind < kFeatureKinds; ++kind) {
      EXPECT_EQ(Evaluate(row, turnedContext, kind), Evaluate(kIdentityRow, plainContext, kind))
          << "row " << row << ", kind " << kind;
    }
  }
}

TEST(FeatureEvaluators, FlatWindowsGiveTheMiddleBinAndCodeZero) {
  Window flat;
  flat.pixels.fill(90);
  const WindowContext context = flat.Context();
  for (int row = 0; row < kSymmetryRows; ++row) {
    for (int kind = 0; kind < kFeatureKinds; ++kind)
      EXPECT_EQ(Evaluate(row, context, kind), kind < kCensusKinds ? 0 : 32) << row << ", " << kind;
  }
}

TEST(FeatureEvaluators, CensusBitsFollowTheCellNumbers) {
  Window window;
  window.pixels.fill(50);
  window.at(5, 6) = 200;  // Bit 7: column 5 of row 6.
  window.at(6, 8) = 200;  // Bit 0: column 6 of row 8.
  window.at(4, 6) = 250;  // The cell that kind 0 leaves out.
  const CensusWeakClassifier census{0, 0, 5, 7, 0, kIdentity.data()};
  EXPECT_EQ(kFeatureEvaluators[kIdentityRow][0](window.Context(), &census), 0x81);
  // Mirrored, the centre cell is column 22 - 1 - 5 = 16.
  window.pixels.fill(50);
  window.at(16, 7) = 200;
  const CensusWeakClassifier centre{0, 4, 5, 7, 0, kIdentity.data()};
  const CensusWeakClassifier all{0, 0, 5, 7, 0, kIdentity.data()};
  EXPECT_EQ(kFeatureEvaluators[kLeftRightMirrorRow][4](window.Context(), &centre), 0);
  EXPECT_EQ(kFeatureEvaluators[kLeftRightMirrorRow][0](window.Context(), &all), 0x10);
}

TEST(FeatureEvaluators, RectanglesSaturateAndMirror) {
  Window window;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) window.at(x, y) = x <= 10 ? 255 : 0;
  const WindowContext context = window.Context();
  const RectWeakClassifier leftRight{0, 9, 11, 11, 4, 4, 2, {0, 0}, kIdentity.data()};
  EXPECT_EQ(kFeatureEvaluators[kIdentityRow][9](context, &leftRight), 63);
  EXPECT_EQ(kFeatureEvaluators[kLeftRightMirrorRow][9](context, &leftRight), 0);
  EXPECT_GT(RectFeatureValue(kIdentityRow, context, leftRight), 0);
  EXPECT_LT(RectFeatureValue(kLeftRightMirrorRow, context, leftRight), 0);
}

// Kind 14 with x = 10, w = 6 on the mirrored row at scale 1126: the grid lines fall at 0, 6, 12
// and 18, not at the mirrored points 1, 7, 13 and 19.
TEST(FeatureEvaluators, ScaleTheMirroredReferenceAndTheStepApart) {
  const RectWeakClassifier ring{0, 14, 10, 6, 6, 6, 0, {0, 0}, kIdentity.data()};
  const auto value = [&](int brightColumn) {
    Window window;
    window.pixels.fill(20);
    for (int y = 0; y < kSide; ++y) window.at(brightColumn, y) += 200;
    return RectFeatureValue(kLeftRightMirrorRow, window.Context(1126), ring);
  };
  EXPECT_EQ(value(0), 18 * 200);  // Rows 0..17 of column 0 lie in the ring.
  EXPECT_EQ(value(18), 0);        // Column 18 lies beyond it.
}

TEST(FeatureEvaluators, CellsBelowScaleOneAreEmpty) {
  Window window;
  support::Random random(5, 0);
  for (uint8_t& p : window.pixels) p = static_cast<uint8_t>(random.Below(256));
  const WindowContext context = window.Context(931);
  for (int kind = 0; kind < kCensusKinds; ++kind)
    EXPECT_EQ(Evaluate(kIdentityRow, context, kind), 0);
  const RectWeakClassifier thin{0, 9, 5, 5, 1, 4, 4, {0, 0}, kIdentity.data()};
  EXPECT_EQ(kFeatureEvaluators[kIdentityRow][9](context, &thin), 32);
}

}  // namespace
}  // namespace mirel::detector
