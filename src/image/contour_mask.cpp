/*
 * Marks the teeth in an upright mouth patch by searching each column for the edges of the lips.
 * BuildContourMask first brings the curves to the patch's size and smooths Cr. Then, column by
 * column, MeasureEdges fills one shared buffer and FindOpening picks the top and bottom rows from
 * it, between the guides. KeepTeeth comes last, since it can only clear pixels that the columns
 * have set.
 */
#include "image/contour_mask.h"

#include <algorithm>

#include "base/fixed_point.h"

namespace mirel {
namespace {

constexpr int kMinMaskPixels = 9;

// Teeth are at least this bright, or a little less in a mouth whose middle line is dark.
constexpr int kMinTeethLuma = 60;
constexpr int kMinTeethLumaInDarkMouth = 50;
constexpr int kDarkMouthLuma = 80;

// The guides in the patch's own pixels.
struct Guides {
  Plane<int32_t> rows;
  int firstColumn = 0;
  int lastColumn = 0;

  int upper(int x) const { return rows.at(x, 0); }
  int middle(int x) const { return rows.at(x, 1); }
  int lower(int x) const { return rows.at(x, 2); }
};

// Without rows when the memory was refused.
Guides FitGuides(Heap& heap, const ContourCurves& curves, int scaleNum, Size patch) {
  // Scales before dividing, in 64 bits: with scaleNum 100 and scaleDen 200, 30 becomes 15. The
  // clamp makes each result a valid row or column of the patch, so later code indexes with it
  // unchecked. The caller has to rule out a scaleDen of 0.
  const auto toPatch = [&](int64_t value, int extent) {
    return static_cast<int>(std::clamp<int64_t>(value * scaleNum / curves.scaleDen, 0, extent - 1));
  };
  Guides guides = {Plane<int32_t>::Allocate(heap, {patch.width, 3}),
                   toPatch(curves.xStart, patch.width), toPatch(curves.xEnd, patch.width)};
  if (!guides.rows) return guides;

  ResamplePointList(curves.upper, guides.rows.span(0));
  ResamplePointList(curves.middle, guides.rows.span(1));
  ResamplePointList(curves.lower, guides.rows.span(2));
  // The curves were stretched along x above; this scales the row numbers they hold.
  for (int32_t& row : guides.rows.samples()) row = toPatch(row, patch.height);
  return guides;
}

struct Opening {
  int top;
  int bottom;
};

// The last steepest fall above the middle and the first steepest rise below it.
Opening FindOpening(std::span<const int32_t> edges, int upper, int middle, int lower) {
  Opening opening = {upper, std::min(lower, middle)};
  for (int y = upper; y <= middle; ++y) {
    if (edges[y] <= edges[opening.top]) opening.top = y;
  }
  // The search for the rise starts from the value at the top edge, so a row has to exceed that to
  // become the bottom. If none does, the bottom stays at the middle, or at the lower guide if that
  // is higher up.
  int steepest = edges[opening.top];
  for (int y = middle; y <= lower; ++y) {
    if (edges[y] <= steepest) continue;
    steepest = edges[y];
    opening.bottom = y;
  }
  return opening;
}

// The columns outside the mouth repeat its first and last.
void ExtendToPatch(std::span<int32_t> rows, const Guides& guides) {
  std::ranges::fill(rows.first(guides.firstColumn), rows[guides.firstColumn]);
  std::ranges::fill(rows.subspan(guides.lastColumn + 1), rows[guides.lastColumn]);
}

// Clears what cannot be teeth, and returns how many pixels stay.
int KeepTeeth(const RotatedPatches& patches, const Guides& guides, GrayView mask) {
  int lumaSum = 0;
  int maxCr = 0;
  for (int x = guides.firstColumn; x <= guides.lastColumn; ++x) {
    lumaSum += patches.luma.at(x, guides.middle(x));
    maxCr = std::max<int>(maxCr, patches.cr.at(x, guides.middle(x)));
  }
  // Compares sums, which avoids rounding a mean: over 10 columns, a sum of 790 is below 800, so
  // the limit drops to 50.
  const bool dark = lumaSum < kDarkMouthLuma * (guides.lastColumn - guides.firstColumn + 1);
  const int minLuma = dark ? kMinTeethLumaInDarkMouth : kMinTeethLuma;

  int kept = 0;
  for (int y = 0; y < mask.height; ++y) {
    const uint8_t* luma = patches.luma.row(y);
    const uint8_t* cr = patches.cr.row(y);
    uint8_t* row = mask.row(y);
    for (int x = 0; x < mask.width; ++x) {
      // The mask holds 0 or 1 and so do the comparisons, which is why adding up the results counts
      // pixels.
      row[x] &= (cr[x] <= maxCr) & (luma[x] >= minLuma);
      kept += row[x];
    }
  }
  return kept;
}

}  // namespace

Status BuildContourMask(Heap& heap, int scaleNum, const RotatedPatches& patches,
                        const ContourCurves& curves, GrayView mask, std::span<int32_t> topRows,
                        std::span<int32_t> bottomRows) {
  const Size size = mask.size();
  if (IsEmpty(size) || patches.luma.size() != size || patches.cr.size() != size) {
    return Status::kBadArgument;
  }
  // Cleared before the curves are checked, so the failures below leave an empty mask.
  mask.fill(0);
  if (curves.scaleDen == 0 || curves.upper.empty() || curves.middle.empty() ||
      curves.lower.empty()) {
    return Status::kBadArgument;
  }

  // VerticalAverage5 skips two rows at either end, but MeasureEdges reads them; the neutral fill
  // gives them a defined value.
  const GrayImage smoothed = GrayImage::Filled(heap, size, kNeutralCr);
  const auto edges = HeapArray<int32_t>::Allocate(heap, size.height);
  const Guides guides = FitGuides(heap, curves, scaleNum, size);
  if (!smoothed || !edges || !guides.rows) return Status::kOutOfMemory;
  if (guides.lastColumn < guides.firstColumn) return Status::kNotApplicable;
  VerticalAverage5(patches.cr, smoothed);

  // With just one of the two spans given, neither is written.
  const bool reportRows = !topRows.empty() && !bottomRows.empty();
  for (int x = guides.firstColumn; x <= guides.lastColumn; ++x) {
    MeasureEdges(patches.cr, smoothed, x, edges.span());
    const Opening opening =
        FindOpening(edges.span(), guides.upper(x), guides.middle(x), guides.lower(x));
    for (int y = opening.top; y <= opening.bottom; ++y) mask.at(x, y) = 1;
    if (reportRows) {
      topRows[x] = opening.top;
      bottomRows[x] = opening.bottom;
    }
  }
  if (reportRows) {
    ExtendToPatch(topRows, guides);
    ExtendToPatch(bottomRows, guides);
  }
  // When too few pixels remain, those pixels and the reported rows still stay in the outputs.
  return KeepTeeth(patches, guides, mask) < kMinMaskPixels ? Status::kNotApplicable : Status::kOk;
}

void MeasureEdges(ConstGrayView cr, ConstGrayView smoothed, int x, std::span<int32_t> edges) {
  // A height of 40 gives (40 + 11) / 20 = 2 rows either way.
  const int reach = (cr.height + 11) / 20;
  for (int y = 0; y < cr.height; ++y) edges[y] = cr.at(x, y) - kNeutralCr;
  // With this reach, the test holds only for a column without rows, which has no edges[reach] to
  // write.
  if (2 * reach >= cr.height) return;

  int edge = 0;
  for (int i = 0; i < reach; ++i) edge += smoothed.at(x, reach + 1 + i) - smoothed.at(x, i);
  edges[reach] = edge;
  // Slides both sums down by one row instead of adding them up again. The sum below gains row y +
  // reach and loses row y; the sum above gains row y - 1 and loses row y - 1 - reach. Row y itself
  // is in neither.
  for (int y = reach + 1; y < cr.height - reach; ++y) {
    edge += smoothed.at(x, y + reach) - smoothed.at(x, y);
    edge -= smoothed.at(x, y - 1) - smoothed.at(x, y - 1 - reach);
    edges[y] = edge;
  }
}

void VerticalAverage5(ConstGrayView source, GrayView target) {
  const ptrdiff_t stride = source.stride;
  for (int y = 2; y < source.height - 2; ++y) {
    const uint8_t* middle = source.row(y);
    // The planes must not overlap: __restrict promises that, and later rows still need the
    // unsmoothed source.
    uint8_t* __restrict means = target.row(y);
    for (int x = 0; x < source.width; ++x) {
      // At most 5 * 255 = 1275, so 16 bits are enough.
      const uint16_t sum = middle[x - 2 * stride] + middle[x - stride] + middle[x] +
                           middle[x + stride] + middle[x + 2 * stride];
      means[x] = static_cast<uint8_t>(sum / 5);
    }
  }
}

void ResamplePointList(std::span<const int32_t> source, std::span<int32_t> target) {
  const int sourceCount = static_cast<int>(source.size());
  const int targetCount = static_cast<int>(target.size());
  if (target.empty()) return;
  const int step = RatioQ10(sourceCount, targetCount);

  // A single value has no segment to interpolate on, so it is repeated here.
  if (sourceCount >= targetCount || sourceCount == 1) {
    for (int i = 0; i < targetCount; ++i) {
      target[i] = source[std::min(ScaleQ10(i, step), sourceCount - 1)];
    }
    return;
  }

  // Each value lies on the line of the segment that starts at or after its position.
  const int spacing = RatioQ10(targetCount, sourceCount);
  const auto positionOf = [&](int entry) { return DivideRoundingUp(entry * spacing, kOneQ10); };
  for (int i = 0; i < targetCount; ++i) {
    const int segment = std::min(DivideRoundingUp(i * step, kOneQ10), sourceCount - 2);
    // The target is longer than the source, so positions of neighbouring entries differ by at
    // least 1. With these two limits, end stays above begin and the division below is never by
    // zero.
    const int begin = std::min(positionOf(segment), targetCount - 2);
    const int end = std::min(positionOf(segment + 1), targetCount - 1);
    const int64_t rise = int64_t{source[segment + 1]} - source[segment];
    // Stretching 0, 10, 30 to six values puts the entries at 0, 2 and 4. Index 3 gives 10 + 1 * 20
    // / 2 = 20, and index 5 runs on past the last entry to 40. Such overshoot can leave the range
    // of int32_t, hence the saturation.
    target[i] = SaturateToInt32(source[segment] + (i - begin) * rise / (end - begin));
  }
}

}  // namespace mirel
