#include "beautifier/recommendation/eye_openness.h"

#include <algorithm>
#include <array>

#include "state/face_entry.h"

namespace mirel {
namespace {

// Twice the level, for each openness.
using OpennessTable = std::array<uint8_t, kOneQ10 + 1>;

struct Knot {
  double openness;
  double value;
};

// The cubic Hermite curve through the knots whose slopes are the harmonic means of the chords'
// (Fritsch and Butland), so that it rises and falls only where the knots do.
template <size_t kCount>
consteval OpennessTable CurveThrough(const Knot (&knots)[kCount]) {
  const auto width = [&](size_t k) { return knots[k + 1].openness - knots[k].openness; };
  const auto chord = [&](size_t k) { return (knots[k + 1].value - knots[k].value) / width(k); };
  const auto slope = [&](size_t k) {
    if (k == 0) return 0.0;
    if (k == kCount - 1) return chord(k - 1);
    const double product = chord(k - 1) * chord(k);
    return product > 0 ? 2 * product / (chord(k - 1) + chord(k)) : 0.0;
  };

  OpennessTable table{};
  size_t k = 0;
  for (size_t openness = 0; openness < table.size(); ++openness) {
    if (openness > knots[k + 1].openness) ++k;
    const double t = (openness - knots[k].openness) / width(k);
    const double bend = (1 - t) * (slope(k) - chord(k)) - t * (slope(k + 1) - chord(k));
    const double value = knots[k].value + width(k) * t * (chord(k) + (1 - t) * bend);
    table[openness] = static_cast<uint8_t>(value + 0.5);
  }
  return table;
}

// The knots at halves are the ends of the plateau, where the rounding changes.
// clang-format off
constexpr OpennessTable kEyeOpennessTable16 = CurveThrough({
    {0, 1}, {200, 23}, {300, 64}, {400, 118}, {498.5, 149.5}, {514.5, 150.2}, {530.5, 149.5},
    {600, 139}, {700, 107}, {800, 68}, {1000, 15}, {1024, 12}});
constexpr OpennessTable kEyeOpennessTable8 = CurveThrough({
    {0, 0}, {200, 2}, {300, 18}, {400, 62}, {500.5, 99.5}, {517.5, 100.2}, {534.5, 99.5},
    {600, 93}, {700, 71}, {800, 45}, {1000, 10}, {1024, 8}});
// clang-format on

int OpennessOf(const Landmarks& points, const EyePoints& eye) {
  const auto gap = [&](int i) {
    return Distance(points[eye.upperLid[i]], points[eye.lowerLid[i]]);
  };
  return RatioQ10(gap(0) + gap(1), Distance(points[eye.leftCorner], points[eye.rightCorner]));
}

}  // namespace

std::optional<int> MeasureEyeOpenness(const BeautifierFace& face, Size image) {
  std::array<Point, FACE_POINT_COUNT> points;
  const FaceEntry entry = MakeFaceEntry(ClipFaceToImage(face, image), points);
  if (!AreLandmarksPlausible(entry, {}, image)) return {};
  const Landmarks upright = UprightLandmarks(entry);
  return std::min((OpennessOf(upright, kFirstEye) + OpennessOf(upright, kSecondEye)) / 2, kOneQ10);
}

uint8_t EnlargementForOpenness(int openness, int genderClass) {
  if (genderClass == GENDER_FEMALE) return kEyeOpennessTable16[openness] / 2;
  return genderClass == GENDER_MALE ? kEyeOpennessTable8[openness] / 2 : 0;
}

}  // namespace mirel
