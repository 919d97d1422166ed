#include "analysis/mouth/mouth_lines.h"

#include <functional>

#include "analysis/profile.h"
#include "image/contour_mask.h"

namespace mirel {
namespace {

// From column to column, the neighbouring row that `replaces` prefers, looking from top to bottom.
template <typename Compare>
void TracePath(ConstGrayView image, Point start, int endColumn, Compare replaces,
               std::span<int32_t> path) {
  const auto follow = [&](int x, int from) {
    int best = std::max(from - 1, 0);
    for (int y = best + 1; y <= std::min(from + 1, image.height - 1); ++y) {
      if (replaces(image.at(x, y), image.at(x, best))) best = y;
    }
    return best;
  };
  path[start.x] = start.y;
  for (int x = start.x - 1; x >= 0; --x) path[x] = follow(x, path[x + 1]);
  for (int x = start.x + 1; x <= endColumn; ++x) path[x] = follow(x, path[x - 1]);
  for (int x = endColumn + 1; x < image.width; ++x) path[x] = path[endColumn];
}

// The leftmost best of the qualifying pixels in the middle three fifths of a row.
template <typename Compare, typename Predicate>
Point FindStart(ConstGrayView image, int row, Compare isBetter, Predicate qualifies) {
  int best = -1;
  for (int x = image.width / 5; x < 4 * image.width / 5; ++x) {
    if (qualifies(x) && (best < 0 || isBetter(image.at(x, row), image.at(best, row)))) best = x;
  }
  return {best < 0 ? image.width / 5 : best, row};
}

void TraceLines(ConstGrayView smoothed, const MouthCandidate& rows, const MouthLines& lines) {
  const int lastColumn = smoothed.width - 1;
  const Point gap = FindStart(smoothed, rows.gapRow, std::less(), [](int) { return true; });
  TracePath(smoothed, gap, lastColumn, std::less(), lines.gap.span());

  const Point upper = FindStart(smoothed, rows.upperLipRow, std::greater(),
                                [&](int x) { return lines.gap[x] > rows.upperLipRow; });
  const Point lower = FindStart(smoothed, rows.lowerLipRow, std::greater(),
                                [&](int x) { return lines.gap[x] < rows.lowerLipRow; });
  TracePathA(smoothed, upper, lastColumn, lines.upper.span());
  TracePathB(smoothed, lower, lastColumn, lines.lower.span());
}

// What one column of the patch shows of three lines.
struct MouthColumn {
  bool ordered;   // The gap lies strictly between the lips.
  int upperEdge;  // The steepest fall of redness from the upper lip to the gap.
  int lowerEdge;  // The steepest rise from the gap to the lower lip.
  int weight;     // The gap's redness over that of the paler lip, in Q10.
};

// Row x of `edges` holds MeasureEdges of column x.
void MeasureColumns(ConstGrayView redness, PlaneView<const int32_t> edges, const MouthLines& lines,
                    std::span<MouthColumn> columns) {
  for (int x = 0; x < redness.width; ++x) {
    const int upper = lines.upper[x];
    const int gap = lines.gap[x];
    const int lower = lines.lower[x];
    const std::span<const int32_t> edge = edges.span(x);
    const int fall = edge[FirstSmallest(edge, upper, std::max(upper, gap + 1))];
    const int rise = gap <= lower ? edge[FirstLargest(edge, gap, lower + 1)] : fall;
    const int lip = std::min(redness.at(x, upper), redness.at(x, lower)) - kNeutralCr;
    columns[x] = {.ordered = upper < gap && gap < lower,
                  .upperEdge = -fall,
                  .lowerEdge = std::max(rise, fall),
                  .weight = lip == 0 ? kOneQ10 : RatioQ10(redness.at(x, gap) - kNeutralCr, lip)};
  }
}

// Goes on from one end of the mouth while the columns stay in order and weigh more than 0.8 (or,
// from a column of less than 0.4, twice as much as that one).
int Widen(std::span<const MouthColumn> columns, int end, int step) {
  constexpr int kEnoughWeightQ10 = 819;
  const int limit = std::min(2 * std::max(columns[end].weight, 0), kEnoughWeightQ10);
  const auto passes = [&](int x) {
    return x >= 0 && x < std::ssize(columns) && columns[x].ordered && columns[x].weight > limit;
  };
  if (!passes(end)) return end;
  while (passes(end + step)) end += step;
  return end;
}

// The mouth begins and ends where one of the edges reaches two thirds of its greatest strength.
void FindColumnRange(std::span<const MouthColumn> columns, MouthCandidate& candidate) {
  const auto twoThirdsOfPeak = [&](int MouthColumn::*edge) {
    return 2 * (std::ranges::max(columns, {}, edge).*edge) / 3;
  };
  const int upperLimit = twoThirdsOfPeak(&MouthColumn::upperEdge);
  const int lowerLimit = twoThirdsOfPeak(&MouthColumn::lowerEdge);
  const auto isFaint = [&](int x) {
    return columns[x].upperEdge <= upperLimit && columns[x].lowerEdge <= lowerLimit;
  };

  const int rightmost = static_cast<int>(columns.size()) - 1;
  int first = 0;
  while (first < rightmost && !columns[first].ordered) ++first;
  while (first < rightmost && isFaint(first)) ++first;
  int last = std::max(rightmost - 1, 0);
  while (last > 0 && !columns[last].ordered) --last;
  while (last > 0 && isFaint(last)) --last;

  candidate.firstColumn = Widen(columns, first, -1);
  candidate.lastColumn = Widen(columns, last, +1);
}

void Score(std::span<const MouthColumn> columns, MouthCandidate& candidate) {
  FindColumnRange(columns, candidate);
  if (candidate.firstColumn >= candidate.lastColumn) return;
  int64_t weight = 0;
  for (int x = candidate.firstColumn; x <= candidate.lastColumn; ++x) weight += columns[x].weight;
  candidate.score = static_cast<int>(weight / (candidate.lastColumn - candidate.firstColumn + 1));
}

}  // namespace

void TracePathA(ConstGrayView image, Point start, int endColumn, std::span<int32_t> path) {
  TracePath(image, start, endColumn, std::greater_equal(), path);
}

void TracePathB(ConstGrayView image, Point start, int endColumn, std::span<int32_t> path) {
  TracePath(image, start, endColumn, std::greater(), path);
}

Status ChooseMouthLines(Heap& heap, ConstGrayView redness, std::span<MouthCandidate> candidates,
                        MouthCandidate& best, MouthLines& lines) {
  const GrayImage smoothed = GrayImage::CopyOf(heap, redness);
  const auto edges = Plane<int32_t>::Allocate(heap, {redness.height, redness.width});
  const auto columns = HeapArray<MouthColumn>::Allocate(heap, redness.width);
  if (!smoothed || !edges || !columns) return Status::kOutOfMemory;
  for (HeapArray<int32_t>* line : {&lines.upper, &lines.gap, &lines.lower}) {
    *line = HeapArray<int32_t>::Allocate(heap, redness.width);
    if (!*line) return Status::kOutOfMemory;
  }
  VerticalAverage5(redness, smoothed);
  for (int x = 0; x < redness.width; ++x) MeasureEdges(redness, smoothed, x, edges.span(x));

  for (MouthCandidate& candidate : candidates) {
    TraceLines(smoothed, candidate, lines);
    MeasureColumns(redness, edges, lines, columns.span());
    Score(columns.span(), candidate);
  }
  best = std::ranges::min(candidates, {}, &MouthCandidate::score);
  TraceLines(smoothed, best, lines);
  return Status::kOk;
}

}  // namespace mirel
