#include "base/fine_angle.h"

#include <array>
#include <cstdlib>
#include <tuple>

#include "base/trig.h"

namespace mirel {
namespace {

constexpr int kEntryBits = 5;  // A table entry for every 32 units: a quarter of a degree.

// Entry k is 65536 cos(k / 4 degrees), rounded down.
consteval std::array<int32_t, 361> MakeCosineTable() {
  constexpr double kSeriesError = 1e-6;  // Keeps 1 and 1/2 whole when they are cut.
  std::array<int32_t, 361> table{};
  for (size_t k = 0; k < table.size(); ++k) {
    table[k] = static_cast<int32_t>(TableCosine(k / 4.0) * kOneQ16 + kSeriesError);
  }
  return table;
}

constexpr auto kCosineTable = MakeCosineTable();

int32_t FirstQuadrantCosine(int32_t angle) {
  const int entry = angle >> kEntryBits;
  const int fraction = angle - (entry << kEntryBits);
  if (fraction == 0) return kCosineTable[entry];
  const int32_t slope = kCosineTable[entry + 1] - kCosineTable[entry];
  return kCosineTable[entry] + ((fraction * slope) >> kEntryBits);
}

}  // namespace

int32_t FixedCosine(int32_t angle) {
  angle = std::abs(angle % kFineTurn);
  if (angle > kFineHalfTurn) angle = kFineTurn - angle;
  return angle <= kFineQuarterTurn ? FirstQuadrantCosine(angle)
                                   : -FirstQuadrantCosine(kFineHalfTurn - angle);
}

// Turns the vector toward the x axis by ever smaller known angles, and adds them up.
int32_t FixedAtan2(int32_t x, int32_t y) {
  constexpr int32_t kArcCotangents[] = {3400, 1797, 912, 456, 229};  // Of 2, 4, 8, 16 and 32.
  constexpr int32_t kUnitsPerRadian = 7331;
  constexpr int32_t kTruncationBias = 5;
  constexpr int32_t kLongestLeg = 1024;
  if (x == 0 && y == 0) return 0;

  int64_t along = x;
  int64_t across = y;
  int32_t angle = 0;
  const auto turnBack = [&](int cosine, int sine, int32_t turn) {
    std::tie(along, across) =
        std::pair(cosine * along + sine * across, cosine * across - sine * along);
    angle += turn;
  };
  if (across < 0) turnBack(-1, 0, kFineHalfTurn);
  if (along < 0) turnBack(0, 1, kFineQuarterTurn);
  if (across > along) turnBack(1, 1, kFineQuarterTurn / 2);
  while (along > kLongestLeg || across > kLongestLeg) {
    along >>= 1;
    across >>= 1;
  }
  int cotangent = 2;
  for (const int32_t turn : kArcCotangents) {
    if (cotangent * across > along) turnBack(cotangent, 1, turn);
    cotangent *= 2;
  }
  // What is left is so small that it equals its tangent.
  return angle + kTruncationBias + static_cast<int32_t>(kUnitsPerRadian * across / along);
}

}  // namespace mirel
