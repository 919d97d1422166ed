/*
 * Reduces a full shape to its 37-point summary and rebuilds a full shape from one. A table drives
 * the reduction: each summary point is the mean of the one to four shape points listed for it. The
 * rebuilding first copies the points that the table lists alone, then the helpers place the others
 * from those copies and from the means, so the copying has to come first.
 */
#include "landmarks/summary.h"

#include <algorithm>

namespace mirel::landmarks {
namespace {

// The shape points that a summary point is the mean of.
struct Sources {
  int count;
  uint8_t points[4];
};

// Entries of `points` past `count` stay zero and must not be read, because 0 is itself a shape
// point.
template <typename... Indices>
constexpr Sources Of(Indices... points) {
  return {sizeof...(points), {static_cast<uint8_t>(points)...}};
}

// clang-format off
constexpr Sources kSources[kSummaryCount] = {
    Of(0), Of(1, 2, 4, 5), Of(3),
    Of(6), Of(7, 8, 10, 11), Of(9),
    Of(12), Of(13, 14), Of(15), Of(16, 17),
    Of(18), Of(19, 20), Of(21), Of(22, 23),
    Of(24), Of(26), Of(30), Of(28),
    Of(32), Of(34), Of(35), Of(36), Of(38), Of(39, 40), Of(41), Of(42, 43), Of(44), Of(46),
    Of(47), Of(48, 49), Of(50, 51), Of(52, 53), Of(54), Of(55, 56), Of(57, 58), Of(59, 60), Of(61)};
// clang-format on

// `thirds` of the way from one point to another.
Point Toward(Point from, Point to, int thirds) {
  // Multiplying before dividing truncates only once: two thirds of the way from 10 to 20 is 10 +
  // 20 / 3 = 16. A negative `thirds` steps away from `to`.
  return from + Point{thirds * (to.x - from.x) / 3, thirds * (to.y - from.y) / 3};
}

// The four points round the middle of a brow.
struct BrowBody {
  Point upperLeft, upperRight, lowerRight, lowerLeft;
};

BrowBody BrowBodyOf(Point inner, Point middle, Point outer) {
  // Given a list, minmax returns values rather than references, so the bindings outlive the
  // temporary list.
  const auto [left, right] = std::minmax({inner.x, middle.x, outer.x});
  const auto [top, bottom] = std::minmax({inner.y, middle.y, outer.y});
  const int width = right - left;
  const int half = (bottom - top) / 2;
  // For a brow 40 wide and 12 high, the upper points lie 10 and the lower ones 13 to either side,
  // 6 above or below. The offsets cancel, so averaging the four gives `middle` back.
  return {middle + Point{-(width / 4), -half}, middle + Point{width / 4, -half},
          middle + Point{width / 3, half}, middle + Point{-(width / 3), half}};
}

// Both brows are numbered round in the same direction but from opposite ends, so the same step
// lands on different corners.
void ExpandBrows(const ShapeSummary& summary, Shape& shape) {
  const BrowBody first = BrowBodyOf(summary[0], summary[1], summary[2]);
  shape[1] = first.lowerRight;
  shape[2] = first.lowerLeft;
  shape[4] = first.upperLeft;
  shape[5] = first.upperRight;
  const BrowBody second = BrowBodyOf(summary[3], summary[4], summary[5]);
  shape[7] = second.upperLeft;
  shape[8] = second.upperRight;
  shape[10] = second.lowerRight;
  shape[11] = second.lowerLeft;
}

void ExpandFirstEye(Point lowerLid, Point upperLid, Shape& shape) {
  const int middle = (lowerLid.x + upperLid.x) / 2;
  const int inward = (shape[12].x - middle) / 2;
  const int outerHalf = middle - shape[15].x;
  // With corners at 60 and 20 and the lids at 40, `inward` is 10 and the limit 12, so the point
  // goes to 50. With the lids at 30 the limit of 6 wins over 15.
  shape[13] = {middle + std::min(inward, 3 * outerHalf / 5), lowerLid.y};
  shape[14] = {middle - outerHalf / 2, lowerLid.y};
  shape[16] = {middle - outerHalf / 2, upperLid.y};
  shape[17] = {middle + inward, upperLid.y};
}

void ExpandSecondEye(Point upperLid, Point lowerLid, Shape& shape) {
  const int middle = (upperLid.x + lowerLid.x) >> 1;
  const int inward = (middle - shape[18].x) / 2;
  const int outerHalf = shape[21].x - middle;
  shape[19] = {middle - inward, upperLid.y};
  shape[20] = {middle + outerHalf / 2, upperLid.y};
  shape[22] = {middle + outerHalf / 2, lowerLid.y};
  shape[23] = {middle - std::max(inward, 3 * outerHalf / 5), lowerLid.y};
}

void ExpandNose(Shape& shape) {
  // The distance between points 28 and 30 scales the offsets: at 20, point 27 goes 5 outward, and
  // 29 goes 10 inward and 5 down.
  const int nostrils = shape[28].x - shape[30].x;
  shape[kNoseMiddle] = Midpoint(shape[kNoseBridge], shape[kNoseTip]);
  shape[27] = shape[28] + Point{nostrils / 4, 0};
  shape[29] = shape[28] + Point{-(nostrils / 2), nostrils / 4};
  shape[31] = shape[30] - Point{nostrils / 4, 0};
}

void ExpandMouth(Point lowerRight, Point lowerLeft, Shape& shape) {
  shape[33] = Midpoint(shape[32], shape[34]);
  shape[37] = Midpoint(shape[36], shape[38]);
  // Points 39 and 40 end up a third of the way from their mean to either neighbour, as do 42 and
  // 43.
  shape[39] = Toward(lowerRight, shape[38], 1);
  shape[40] = Toward(shape[41], lowerRight, 2);
  shape[42] = Toward(shape[41], lowerLeft, 2);
  shape[43] = Toward(lowerLeft, shape[32], 1);
  // Needs 33, 37, 39 and 43 from above. The weights for y add up to 16, hence the shift.
  shape[45] = {(shape[43].x + shape[39].x + shape[33].x + shape[37].x) >> 2,
               (3 * (shape[39].y + shape[43].y) + 5 * (shape[44].y + shape[46].y)) >> 4};
}

// From each end toward the chin, a summary point becomes a pair along the line from the last one.
void ExpandJaw(const ShapeSummary& summary, Shape& shape) {
  for (int pair = 0; pair < 3; ++pair) {
    // The second point of a pair is the start for the next pair, so the pairs must run in order
    // from the ends. With a mean at 120 and the last point at 90, the pair lies at 110 and 130.
    const int right = 47 + 2 * pair;
    shape[right + 1] = Toward(summary[29 + pair], shape[right], 1);
    shape[right + 2] = Toward(summary[29 + pair], shape[right], -1);
    const int left = 61 - 2 * pair;
    shape[left - 1] = Toward(summary[35 - pair], shape[left], 1);
    shape[left - 2] = Toward(summary[35 - pair], shape[left], -1);
  }
}

}  // namespace

ShapeSummary SummariseShape(const Shape& shape) {
  ShapeSummary summary;
  for (int k = 0; k < kSummaryCount; ++k) {
    const Sources& sources = kSources[k];
    Point sum = {0, 0};
    for (int i = 0; i < sources.count; ++i) sum = sum + shape[sources.points[i]];
    summary[k] = {sum.x / sources.count, sum.y / sources.count};
  }
  return summary;
}

Shape ExpandSummary(const ShapeSummary& summary) {
  Shape shape{};
  for (int k = 0; k < kSummaryCount; ++k) {
    if (kSources[k].count == 1) shape[kSources[k].points[0]] = summary[k];
  }
  ExpandBrows(summary, shape);
  ExpandFirstEye(summary[7], summary[9], shape);
  ExpandSecondEye(summary[11], summary[13], shape);
  ExpandNose(shape);
  ExpandMouth(summary[23], summary[25], shape);
  ExpandJaw(summary, shape);
  return shape;
}

}  // namespace mirel::landmarks
