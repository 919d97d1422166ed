#include "landmarks/patch.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/fine_angle.h"
#include "landmarks/area_average.h"

namespace mirel::landmarks {
namespace {

int QuarterTurnsOf(int roll) {
  if (roll > 135 || roll < -135) return 2;
  return roll > 45 ? 1 : roll < -45 ? 3 : 0;
}

// Counter-clockwise within a square whose coordinates run from 0 to `last`.
Point TurnInSquare(Point point, int quarterTurns, int32_t last) {
  switch (quarterTurns % 4) {
    case 1: return {point.y, last - point.x};
    case 2: return {last - point.x, last - point.y};
    case 3: return {last - point.y, point.x};
    default: return point;
  }
}

// The shape's bounding box is made square toward the face's own right or chin.
Rect RegionRound(const Shape& shape, int degrees, int32_t margin) {
  const Rect fine = BoundingBox(shape);
  const auto pixelAfter = [](int32_t end) { return ((end - 1 + 1023) >> 10) + 1; };
  Rect box =
      RectFromEdges(fine.x >> 10, fine.y >> 10, pixelAfter(Right(fine)), pixelAfter(Bottom(fine)));
  const int side = std::max(box.width, box.height);
  if (degrees >= 46 && degrees <= 224) box.x -= side - box.width;
  if (degrees >= 136 && degrees <= 314) box.y -= side - box.height;

  const auto border = static_cast<int>((int64_t{margin} * side) >> 16);
  const auto grown = static_cast<int>(side + ((int64_t{margin} * 2 * side) >> 16));
  return {box.x - border, box.y - border, grown, grown};
}

Point CentreOf(const PatchTransform& transform) {
  return {transform.side << 9, transform.side << 9};
}

// From the patch to the shrunk and quarter-turned region.
Point UndoAlignment(Point point, const PatchTransform& transform) {
  return transform.turn.Undo(point - CentreOf(transform)) + CentreOf(transform) - transform.shift;
}

// Where the patch's pixel (u, v) samples the quarter-turned square, in Q20:
// corner + u * (cos, -sin) + v * (sin, cos), with the turn's cosine and sine over its scale. The
// steps are exact, so that the far corner is still where UndoAlignment puts it.
struct SampleGrid {
  int64_t x;
  int64_t y;
  int64_t cosine;
  int64_t sine;

  int64_t XAt(int u, int v) const { return x + u * cosine + v * sine; }
  int64_t YAt(int u, int v) const { return y - u * sine + v * cosine; }
};

SampleGrid GridOf(const PatchTransform& transform) {
  const Point corner = UndoAlignment({0, 0}, transform);
  return {int64_t{corner.x} << 10, int64_t{corner.y} << 10,
          transform.turn.a * transform.turn.InverseSquare(),
          transform.turn.b * transform.turn.InverseSquare()};
}

// The outline of the patch in the quarter-turned square: its corners in order round it, Q20.
using Outline = std::array<std::array<int64_t, 2>, 4>;

Outline OutlineOf(const SampleGrid& grid, int far) {
  Outline outline;
  const int corners[4][2] = {{0, 0}, {far, 0}, {far, far}, {0, far}};
  for (int i = 0; i < 4; ++i) {
    outline[i] = {grid.XAt(corners[i][0], corners[i][1]), grid.YAt(corners[i][0], corners[i][1])};
  }
  return outline;
}

// The least and greatest of the other coordinate of the outline where coordinate `along` (0 for x)
// lies from `low` to `high`; nothing where the outline stays outside that band.
std::optional<std::array<int64_t, 2>> BandOfOutline(const Outline& outline, int along, int64_t low,
                                                    int64_t high) {
  const int across = 1 - along;
  int64_t least = INT64_MAX;
  int64_t greatest = INT64_MIN;
  const auto take = [&](int64_t value) {
    least = std::min(least, value);
    greatest = std::max(greatest, value);
  };
  for (int i = 0; i < 4; ++i) {
    const auto& p = outline[i];
    const auto& q = outline[(i + 1) % 4];
    if (p[along] >= low && p[along] <= high) take(p[across]);
    for (const int64_t line : {low, high}) {
      if ((p[along] < line) != (q[along] < line)) {
        take(p[across] + (q[across] - p[across]) * (line - p[along]) / (q[along] - p[along]));
      }
    }
  }
  if (least > greatest) return std::nullopt;
  return std::array<int64_t, 2>{least, greatest};
}

// The part of the shrunk square that the patch reads, in the square as it lies in the image and
// as the quarter turns show it, with the columns that it reads in each row of the first.
struct SampledArea {
  Rect unturned;
  Rect turned;
  HeapArray<ColumnSpan> spans;  // In the columns of `unturned`.
};

// Bilinear sampling reads the pixel at each position and the next ones; positions are linear in
// the patch's pixels, so the patch's corners hold the extremes. Never empty.
Rect SampledBox(const Outline& outline, int last) {
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const auto& corner : outline) {
    left = std::min(left, corner[0] >> 20);
    right = std::max(right, corner[0] >> 20);
    top = std::min(top, corner[1] >> 20);
    bottom = std::max(bottom, corner[1] >> 20);
  }
  const auto within = [&](int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, last));
  };
  return RectFromEdges(within(left), within(top), within(right + 1) + 1, within(bottom + 1) + 1);
}

// A row of the unturned square is a row of the turned one for even quarter turns, else a
// column, and bilinear sampling reads a pixel from positions less than a pixel before it. A pixel
// more either way keeps the division's rounding on the safe side.
ColumnSpan SampledSpan(const Outline& outline, int row, int quarterTurns, int last,
                       const Rect& unturned) {
  const int axis = quarterTurns % 2 == 0 ? 1 : 0;  // The turned coordinate that the row keeps.
  const int line = quarterTurns <= 1 ? row : last - row;
  const auto band = BandOfOutline(outline, axis, int64_t{line - 1} << 20, int64_t{line + 1} << 20);
  if (!band) return {0, 0};
  const auto within = [&](int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, last + 1));
  };
  int first = within(((*band)[0] >> 20) - 1);
  int next = within(((*band)[1] >> 20) + 3);
  if (quarterTurns == 1 || quarterTurns == 2) {
    std::tie(first, next) = std::pair(last + 1 - next, last + 1 - first);
  }
  first = std::clamp(first - unturned.x, 0, unturned.width);
  return {first, std::clamp(next - unturned.x, first, unturned.width)};
}

std::optional<SampledArea> SampledAreaOf(Heap& heap, const SampleGrid& grid,
                                         const PatchTransform& transform) {
  const int last = transform.shrunkSide - 1;
  const Outline outline = OutlineOf(grid, transform.side - 1);
  const Rect turned = SampledBox(outline, last);
  const Point a = TurnInSquare(Origin(turned), 4 - transform.quarterTurns, last);
  const Point b =
      TurnInSquare({Right(turned) - 1, Bottom(turned) - 1}, 4 - transform.quarterTurns, last);
  SampledArea area = {RectFromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                                    std::max(a.y, b.y) + 1),
                      turned,
                      {}};
  area.spans = HeapArray<ColumnSpan>::Allocate(heap, area.unturned.height);
  if (!area.spans) return std::nullopt;
  for (int y = 0; y < area.unturned.height; ++y) {
    area.spans[y] =
        SampledSpan(outline, area.unturned.y + y, transform.quarterTurns, last, area.unturned);
  }
  return area;
}

// The pixels of the shrunk square in the area go to `part`, which is black beforehand.
Status ShrinkRegion(Heap& heap, ConstGrayView image, const PatchTransform& transform,
                    const SampledArea& area, GrayView part) {
  const Rect visible = Intersect(transform.region, image.bounds());
  const int32_t scale = transform.scale;
  const Size size = {(visible.width << 10) / scale, (visible.height << 10) / scale};
  if (IsEmpty(size)) return Status::kOk;

  const Point hidden = Origin(visible) - Origin(transform.region);
  const auto start = [&](int32_t offset, int32_t length) {
    return std::min(((offset << 10) + scale / 2) / scale, transform.shrunkSide - length);
  };
  const Rect shrunk = {start(hidden.x, size.width), start(hidden.y, size.height), size.width,
                       size.height};
  const Rect wanted = Intersect(shrunk, area.unturned);
  if (IsEmpty(wanted)) return Status::kOk;
  const auto spans = HeapArray<ColumnSpan>::Allocate(heap, wanted.height);
  if (!spans) return Status::kOutOfMemory;
  const Point offset = Origin(wanted) - Origin(area.unturned);
  for (int y = 0; y < wanted.height; ++y) {
    const ColumnSpan span = area.spans[offset.y + y];
    const int first = std::clamp(span.left - offset.x, 0, wanted.width);
    spans[y] = {first, std::clamp(span.right - offset.x, first, wanted.width)};
  }
  const GrayView target = part.crop(mirel::Translate(wanted, Point{} - Origin(area.unturned)));
  const Rect within = mirel::Translate(wanted, Point{} - Origin(shrunk));
  if (scale > kOneQ10) {
    return ShrinkByAveraging(heap, image.crop(visible), size, within, spans, target);
  }
  const ConstGrayView source = image.crop(visible).crop(within);
  for (int y = 0; y < wanted.height; ++y) {
    std::copy(source.row(y) + spans[y].left, source.row(y) + spans[y].right,
              target.row(y) + spans[y].left);
  }
  return Status::kOk;
}

// The shrunk square as it looks after quarter turns, without moving its pixels, of which `part`
// holds those in the area.
class TurnedSquare {
 public:
  TurnedSquare(ConstGrayView part, const SampledArea& area, int side, int quarterTurns)
      : last_(side - 1), part_(part.data) {
    const auto offset = [&](Point turned) {
      const Point pixel = TurnInSquare(turned, 4 - quarterTurns, last_) - Origin(area.unturned);
      return pixel.x + pixel.y * part.stride;
    };
    const Point first = Origin(area.turned);
    right_ = offset(first + Point{1, 0}) - offset(first);
    down_ = offset(first + Point{0, 1}) - offset(first);
    origin_ = offset(first) - first.x * right_ - first.y * down_;
  }

  // Whether a Q10 position has four neighbours.
  bool Holds(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x >> 10 < last_ && y >> 10 < last_;
  }

  // Bilinear, at a Q10 position that it holds.
  uint8_t Sample(int64_t x, int64_t y) const {
    const uint8_t* pixel = part_ + (origin_ + (x >> 10) * right_ + (y >> 10) * down_);
    const int fractionX = x & 1023;
    const int fractionY = y & 1023;
    const int top = (pixel[0] << 10) + (pixel[right_] - pixel[0]) * fractionX;
    const int bottom = (pixel[down_] << 10) + (pixel[down_ + right_] - pixel[down_]) * fractionX;
    return static_cast<uint8_t>(RoundShiftUp<10>(top + (((bottom - top) * fractionY) >> 10)));
  }

 private:
  int last_;
  const uint8_t* part_;
  ptrdiff_t origin_;  // Where pixel (0, 0) would be, from the part's first one.
  ptrdiff_t right_;
  ptrdiff_t down_;
};

// Positions are linear along a row, so those that the square holds are one stretch of it; the
// pixels before and after are black.
void Resample(const TurnedSquare source, const SampleGrid& grid, const GrayView patch) {
  const auto holds = [&](int u, int v) {
    return source.Holds(grid.XAt(u, v) >> 10, grid.YAt(u, v) >> 10);
  };
  for (int v = 0; v < patch.height; ++v) {
    uint8_t* row = patch.row(v);
    int begin = 0;
    int end = patch.width;
    while (begin < end && !holds(begin, v)) row[begin++] = 0;
    while (end > begin && !holds(end - 1, v)) row[--end] = 0;
    int64_t x = grid.XAt(begin, v);
    int64_t y = grid.YAt(begin, v);
    for (int u = begin; u < end; ++u) {
      row[u] = source.Sample(x >> 10, y >> 10);
      x += grid.cosine;
      y -= grid.sine;
    }
  }
}

// The shape as the region, shrunk by `scale` to a square of `shrunkSide` and quarter-turned, shows
// it, turned and scaled onto the frame's reference.
PatchShape LayOnReference(const Shape& shape, const PatchFrame& frame, Rect region, int32_t scale,
                          int shrunkSide, int quarterTurns) {
  PatchShape mapped = {shape, {frame.side, shrunkSide, region, scale, quarterTurns}};
  PatchTransform& transform = mapped.transform;
  for (Point& point : mapped.shape) {
    const Point shrunk = {RatioQ10(point.x - (region.x << 10), scale),
                          RatioQ10(point.y - (region.y << 10), scale)};
    point = TurnInSquare(shrunk, quarterTurns, (shrunkSide - 1) << 10);
  }

  transform.turn =
      ScaledTurn::Aligning(mapped.shape, [&](int i) { return PairAt(frame.reference, i); });
  // The turn is about the patch's centre, so the shift is one that the turn takes onto the
  // reference's centroid: rolled faces sit where upright ones do.
  const Point centre = CentreOf(transform);
  const Point reference = {frame.centroid[0] >> 6, frame.centroid[1] >> 6};
  transform.shift = centre + transform.turn.Undo(reference - centre) - Centroid(mapped.shape);
  for (Point& point : mapped.shape) {
    point = centre + transform.turn.Apply(point + transform.shift - centre);
  }
  return mapped;
}

// How many pixels of the shrunk square the patch's corners lie beyond it, on its farthest side;
// bilinear sampling wants the pixel after each position too.
int ReachBeyond(const PatchTransform& transform) {
  const int32_t last = (transform.side - 1) << 10;
  const int32_t end = (transform.shrunkSide - 2) << 10;
  int32_t beyond = 0;
  for (const Point corner : {Point{0, 0}, Point{last, 0}, Point{0, last}, Point{last, last}}) {
    const Point at = UndoAlignment(corner, transform);
    beyond = std::max({beyond, -at.x, -at.y, at.x - end, at.y - end});
  }
  return (beyond + kOneQ10 - 1) >> 10;
}

}  // namespace

std::optional<PatchShape> MapShapeToPatch(const Face& face, const PatchFrame& frame) {
  const Shape& shape = face.fit->shape;
  const Rect region = RegionRound(shape, face.fit->roll / kFineDegree, frame.margin);
  if (region.width < frame.side) return std::nullopt;

  const int32_t scale = RatioQ10(region.width, frame.side);
  const int quarterTurns = QuarterTurnsOf(face.record.roll);
  const PatchShape mapped = LayOnReference(shape, frame, region, scale, frame.side, quarterTurns);
  const int beyond = ReachBeyond(mapped.transform);
  if (beyond == 0) return mapped;
  const auto border = static_cast<int>((int64_t{beyond} * scale + kOneQ10 - 1) >> 10);
  const Rect grown = {region.x - border, region.y - border, region.width + 2 * border,
                      region.height + 2 * border};
  return LayOnReference(shape, frame, grown, scale, RatioQ10(grown.width, scale), quarterTurns);
}

Point MapPointToImage(Point point, const PatchTransform& transform) {
  const Point shrunk = TurnInSquare(UndoAlignment(point, transform), 4 - transform.quarterTurns,
                                    (transform.shrunkSide - 1) << 10);
  const int64_t scale = transform.scale;
  return BoundedPoint((transform.region.x << 10) + ((shrunk.x * scale) >> 10),
                      (transform.region.y << 10) + ((shrunk.y * scale) >> 10));
}

Status WarpFacePatch(Heap& heap, ConstGrayView image, const PatchTransform& transform,
                     GrayImage& patch) {
  const SampleGrid grid = GridOf(transform);
  const std::optional<SampledArea> area = SampledAreaOf(heap, grid, transform);
  if (!area) return Status::kOutOfMemory;
  const auto part = GrayImage::Zeroed(heap, SizeOf(area->unturned));
  if (!part) return Status::kOutOfMemory;
  MIREL_TRY(ShrinkRegion(heap, image, transform, *area, part));

  patch = GrayImage::Allocate(heap, {transform.side, transform.side});
  if (!patch) return Status::kOutOfMemory;
  Resample(TurnedSquare(part, *area, transform.shrunkSide, transform.quarterTurns), grid, patch);
  return Status::kOk;
}

}  // namespace mirel::landmarks
