#include "analysis/mouth/opening_check.h"

#include <algorithm>
#include <cstdlib>

#include "base/trig.h"
#include "state/face_entry.h"

namespace mirel {
namespace {

// The middle of the mouth, which is all that is judged.
constexpr int kLeftOfMiddle = 34;
constexpr int kRightOfMiddle = 36;
constexpr int kTopOfLips = 35;
constexpr int kBetweenLips = 45;
constexpr int kBottomOfLips = 41;

// Of the way from between the lips to their outer edge. On the training photographs the check then
// keeps 98% of the true openings and 22% of the false ones.
constexpr int kNearPercent = 40;

Point InPatch(Point point, const RotatedGrid& grid) {
  const Point reduced = {point.x / grid.step, point.y / grid.step};
  return Rotation::Undoing(grid.angle)(reduced - grid.centre) + Centre(Bounds(grid.size));
}

}  // namespace

bool AgreesWithLandmarks(const MouthLines& lines, const BeautifierFace& face,
                         const MouthPatch& patch, ConstGrayView luma) {
  if (!HasLandmarks(face)) return true;
  const auto landmark = [&](int index) { return InPatch(face.points[index], patch.grid); };
  const int begin = std::max(landmark(kLeftOfMiddle).x, 0);
  const int end = std::min(landmark(kRightOfMiddle).x + 1, luma.width);
  const int top = landmark(kTopOfLips).y;
  const int between = landmark(kBetweenLips).y;
  const int bottom = landmark(kBottomOfLips).y;
  if (begin >= end || top >= between || between >= bottom) return true;

  const auto sumAlong = [&](auto valueAt) {
    int64_t sum = 0;
    for (int x = begin; x < end; ++x) sum += valueAt(x);
    return sum;
  };
  const auto brightnessOf = [&](const HeapArray<int32_t>& line) {
    return sumAlong([&](int x) { return luma.clamped(x, line[x]); });
  };
  const int64_t offset = sumAlong([&](int x) { return lines.gap[x] - between; });
  const int64_t lip = int64_t{offset < 0 ? between - top : bottom - between} * (end - begin);
  // Teeth may show well above where the landmarks part the lips; well below it, a bright line is
  // the sheen of the lower lip.
  const bool bright = offset < 0 && brightnessOf(lines.gap) > std::max(brightnessOf(lines.upper),
                                                                       brightnessOf(lines.lower));
  return 100 * std::abs(offset) < (bright ? 100 : kNearPercent) * lip;
}

}  // namespace mirel
