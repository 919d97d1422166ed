/*
 * Builds sine and cosine tables at compile time and answers angle questions from them in integers.
 * The sine folds an angle into the 0 to 90 table, and the arcsine searches that same table
 * backwards. The segment angle feeds the arcsine a coarse sine made from squared lengths.
 */
#include "base/trig.h"

#include <algorithm>

#include "base/geometry.h"

namespace mirel {
namespace {

consteval int32_t ToQ16(double value) {
  constexpr double kSeriesError = 1e-6;  // Keeps -1/2 and -1 whole when they are cut.
  // The cast cuts toward zero, so the added half rounds positive values, while -0.1 becomes -6553
  // and not -6554.
  return static_cast<int32_t>(value * kOneQ16 + (value >= 0 ? 0.5 : -kSeriesError));
}

consteval TrigTable MakeTrigTable5() {
  TrigTable table{};
  for (size_t k = 0; k < table.sine.size(); ++k) {
    table.cosine[k] = ToQ16(TableCosine(5.0 * k));
    table.sine[k] = ToQ16(TableSine(5.0 * k));
  }
  // The table is defined in double precision, where cos 120 falls just short of -1/2.
  table.cosine[120 / 5] = -kOneQ16 / 2 + 1;
  return table;
}

consteval TrigTable MakeTrigTable5Percent() {
  const auto toPercent = [](double value) {
    return static_cast<int32_t>(100 * value + (value < 0 ? -0.5 : 0.5));
  };
  TrigTable table{};
  for (size_t k = 0; k < table.sine.size(); ++k) {
    table.cosine[k] = toPercent(TableCosine(5.0 * k));
    table.sine[k] = toPercent(TableSine(5.0 * k));
  }
  return table;
}

consteval std::array<int32_t, 91> MakeSinDegreeTable() {
  std::array<int32_t, 91> table{};
  for (size_t k = 0; k < table.size(); ++k) table[k] = ToQ16(TableSine(k));
  return table;
}

constexpr auto kSinDegreeTable = MakeSinDegreeTable();

}  // namespace

constexpr TrigTable kTrigTable5 = MakeTrigTable5();
constexpr TrigTable kTrigTable5Percent = MakeTrigTable5Percent();

Point RotatePoint(Point point, Point centre, int angle) {
  // The turn is in steps of five degrees: an angle of 7 turns the point by 5.
  return centre + Rotation::Undoing(angle)(point - centre);
}

int32_t SineDegrees(int degrees) {
  // A remainder keeps the sign of the dividend, hence the added 360: -30 becomes 330 and yields
  // minus the sine of 30.
  const int turned = (degrees % 360 + 360) % 360;
  if (turned <= 90) return kSinDegreeTable[turned];
  if (turned <= 180) return kSinDegreeTable[180 - turned];
  if (turned <= 270) return -kSinDegreeTable[turned - 180];
  return -kSinDegreeTable[360 - turned];
}

int ArcSinDegrees(int32_t sine) {
  if (sine <= 0) return 0;
  if (sine >= kOneQ16) return 90;
  const auto above = std::lower_bound(kSinDegreeTable.begin(), kSinDegreeTable.end(), sine);
  // Here sine lies strictly between the table's ends, 0 and 65536, so above is never the first
  // entry and above[-1] exists.
  const int degree = static_cast<int>(above - kSinDegreeTable.begin());
  return *above - sine <= sine - above[-1] ? degree : degree - 1;
}

int ComputeSegmentAngle(Point from, Point to) {
  const auto [dx, dy] = to - from;
  const int64_t squared = Square(int64_t{dx}) + Square(int64_t{dy});
  if (squared == 0) return 0;

  // asin(|side| / length), through a sine of eight bits.
  const auto opposite = [&](int64_t side) {
    // For a step of (3, 4) the root is 204, and 204 * 256 = 52224 is nearest to the sine of 53
    // degrees.
    return ArcSinDegrees(IntegerSqrt64(Square(side) * kOneQ16 / squared) * 256);
  };
  if (dy >= 0) return dx >= 0 ? opposite(dy) : 90 + opposite(dx);
  return dx <= 0 ? opposite(dy) - 180 : opposite(dx) - 90;
}

}  // namespace mirel
