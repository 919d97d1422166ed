#include "landmarks/patch.h"

#include <algorithm>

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

// `shrunk` is black beforehand.
Status ShrinkRegion(Heap& heap, ConstGrayView image, const PatchTransform& transform,
                    GrayView shrunk) {
  const Rect visible = Intersect(transform.region, image.bounds());
  const int32_t scale = transform.scale;
  const Size size = {(visible.width << 10) / scale, (visible.height << 10) / scale};
  if (IsEmpty(size)) return Status::kOk;

  const Point hidden = Origin(visible) - Origin(transform.region);
  const auto start = [&](int32_t offset, int32_t length) {
    return std::min(((offset << 10) + scale / 2) / scale, transform.shrunkSide - length);
  };
  const GrayView target = shrunk.crop(
      {start(hidden.x, size.width), start(hidden.y, size.height), size.width, size.height});
  if (scale > kOneQ10) return ShrinkByAveraging(heap, image.crop(visible), target);
  CopyPlane<uint8_t>(image.crop(visible), target);
  return Status::kOk;
}

// A square plane as it looks after quarter turns, without moving its pixels.
class TurnedSquare {
 public:
  TurnedSquare(ConstGrayView square, int quarterTurns) : last_(square.width - 1) {
    const auto source = [&](Point turned) {
      const Point pixel = TurnInSquare(turned, 4 - quarterTurns, last_);
      return &square.at(pixel.x, pixel.y);
    };
    origin_ = source({0, 0});
    right_ = source({1, 0}) - origin_;
    down_ = source({0, 1}) - origin_;
  }

  // Bilinear, at a Q10 position; 0 where that lacks four neighbours.
  uint8_t Sample(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >> 10 >= last_ || y >> 10 >= last_) return 0;
    const uint8_t* pixel = origin_ + (x >> 10) * right_ + (y >> 10) * down_;
    const int fractionX = x & 1023;
    const int fractionY = y & 1023;
    const int top = (pixel[0] << 10) + (pixel[right_] - pixel[0]) * fractionX;
    const int bottom = (pixel[down_] << 10) + (pixel[down_ + right_] - pixel[down_]) * fractionX;
    return static_cast<uint8_t>(RoundShiftUp<10>(top + (((bottom - top) * fractionY) >> 10)));
  }

 private:
  int last_;
  const uint8_t* origin_;
  ptrdiff_t right_;
  ptrdiff_t down_;
};

// Positions step in Q20, so that the far corner is still where UndoAlignment puts it.
void Resample(const TurnedSquare source, const PatchTransform& transform, const GrayView patch) {
  const Point corner = UndoAlignment({0, 0}, transform);
  const int64_t cosine = transform.turn.a * transform.turn.InverseSquare();
  const int64_t sine = transform.turn.b * transform.turn.InverseSquare();
  for (int v = 0; v < patch.height; ++v) {
    int64_t x = (int64_t{corner.x} << 10) + v * sine;
    int64_t y = (int64_t{corner.y} << 10) + v * cosine;
    for (uint8_t& pixel : patch.span(v)) {
      pixel = source.Sample(x >> 10, y >> 10);
      x += cosine;
      y -= sine;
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
  const auto shrunk = GrayImage::Zeroed(heap, {transform.shrunkSide, transform.shrunkSide});
  if (!shrunk) return Status::kOutOfMemory;
  MIREL_TRY(ShrinkRegion(heap, image, transform, shrunk));

  patch = GrayImage::Allocate(heap, {transform.side, transform.side});
  if (!patch) return Status::kOutOfMemory;
  Resample(TurnedSquare(shrunk, transform.quarterTurns), transform, patch);
  return Status::kOk;
}

}  // namespace mirel::landmarks
