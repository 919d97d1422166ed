#include "effects/skin/deflash_mask.h"

#include <algorithm>

#include "effects/skin/colour_cloud.h"
#include "effects/skin/face_regions.h"
#include "image/accessors.h"
#include "image/components.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

constexpr uint8_t kMarked = 254;
constexpr int kSkinBoxTrim = 13;
constexpr int kMaxClosingRadius = 5;

// Calls visit(mark, pixel, colour) for each cell of the mask in the face's skin box, with the image
// pixel that the cell samples.
template <typename Visit>
void ForEachSkinCell(const Beautifier& beautifier, const FaceEntry& face, GrayView mask,
                     Visit visit) {
  const Rect box = GrowRectEven(SkinBoxOf(face, kSkinBoxTrim), {}, beautifier.workSize);
  Rect cells = ScaleRectQ10(box, ScaleBetween(beautifier.workSize, mask.size()));
  Point corner = Origin(beautifier.WorkToImage(box));
  if (IsPacked422(beautifier.image.format)) {
    cells.x &= ~1;
    corner.x &= ~1;
  }
  const GrayView marks = mask.crop(ClipRectToImage(cells, mask.size()));
  const PixelReader pixels(beautifier.image);
  for (int y = 0; y < marks.height; ++y) {
    for (int x = 0; x < marks.width; ++x) {
      const Point pixel = {corner.x + x * kDeflashMaskScale, corner.y + y * kDeflashMaskScale};
      visit(marks.at(x, y), pixel, pixels.ReadPixel(pixel.x, pixel.y));
    }
  }
}

// Of what the colours mark in the skin box, the share beyond the face above which they are taken
// to have been stretched out to what lies beside it: a quarter. Ears, neck and hair line lie beyond
// the face too.
constexpr int kBeyondWeight = 3;  // One beyond outweighs three on the face.

bool SpreadsBeyondFace(const Beautifier& beautifier, const FaceEntry& face,
                       const FaceOutline& outline, const ColourCloud& cloud, GrayView mask) {
  int64_t balance = 0;
  ForEachSkinCell(beautifier, face, mask, [&](uint8_t&, Point pixel, Yuv colour) {
    if (cloud.Contains(colour)) balance += outline.Holds(pixel) ? -1 : kBeyondWeight;
  });
  return balance > 0;
}

// Steps of a sixteenth of the box's side on each side, at most down to half of it.
constexpr int kShrinkSteps = 4;
constexpr int kShrinkParts = 16;

// Whether the corners of a rectangle of the small image lie on the face.
bool IsOnFace(const Rect& rect, const FaceOutline& outline, Size small, Size image) {
  const auto onFace = [&](int x, int y) {
    return outline.Holds({x * image.width / small.width, y * image.height / small.height});
  };
  return onFace(rect.x, rect.y) && onFace(Right(rect) - 1, rect.y) &&
         onFace(rect.x, Bottom(rect) - 1) && onFace(Right(rect) - 1, Bottom(rect) - 1);
}

// The rectangle drawn in toward its centre until its corners lie on the face.
Rect ShrinkOntoFace(const Rect& rect, const FaceOutline& outline, Size small, Size image) {
  Rect shrunk = rect;
  for (int step = 1; step <= kShrinkSteps && !IsOnFace(shrunk, outline, small, image); ++step) {
    const int across = rect.width * step / kShrinkParts;
    const int down = rect.height * step / kShrinkParts;
    shrunk = {rect.x + across, rect.y + down, rect.width - 2 * across, rect.height - 2 * down};
  }
  return shrunk;
}

// Of the middle two thirds of the face's box. The box of a turned face takes in what lies beside
// the head, and a little of a plain backdrop is enough to stretch the colours out to it: the whole
// backdrop would pass for skin, and its brightness for the face's shine. When the colours mark too
// much beyond the face, they are measured again on the part of the box that lies on the face.
std::optional<ColourCloud> MeasureFace(const Beautifier& beautifier, const EngineImage& small,
                                       const FaceEntry& face, const FaceOutline& outline,
                                       GrayView mask) {
  const Size size = SizeOf(face.smallRect);
  const auto measure = [&](const Rect& rect) {
    auto cloud = ColourCloud::Measure(small, EvenRect(rect), SkinPercentileMode::kNormal);
    if (cloud) cloud->AllowForDarkFace(size, beautifier.workSize);
    return cloud;
  };
  const auto [x, y, width, height] = face.smallRect;
  const Rect middle = {x + width / 6, y + height / 6, width - width / 3, height - height / 3};
  auto cloud = measure(middle);
  if (!cloud || !outline.found() || !SpreadsBeyondFace(beautifier, face, outline, *cloud, mask))
    return cloud;
  auto onFace = measure(ShrinkOntoFace(middle, outline, SizeOf(small), beautifier.imageSize()));
  return onFace ? onFace : cloud;
}

// Marks the cloud's colours in the face's skin box, and returns their mean.
std::optional<Yuv> MarkSkin(const Beautifier& beautifier, const FaceEntry& face,
                            const ColourCloud& cloud, GrayView mask) {
  int64_t count = 0, sumY = 0, sumU = 0, sumV = 0;
  ForEachSkinCell(beautifier, face, mask, [&](uint8_t& mark, Point, Yuv colour) {
    if (!cloud.Contains(colour)) return;
    mark = kMarked;
    ++count;
    sumY += colour.y;
    sumU += colour.u;
    sumV += colour.v;
  });
  if (count == 0) return std::nullopt;
  return Yuv{ClampToByte(sumY / count), ClampToByte(sumU / count), ClampToByte(sumV / count)};
}

int ClosingRadius(const Beautifier& beautifier) {
  int widest = 0;
  for (const FaceEntry& face : beautifier.faceEntries)
    widest = std::max(widest, face.smallRect.width);
  return std::min(beautifier.image.width * widest / beautifier.workSize.width / 80,
                  kMaxClosingRadius);
}

// Spreads `value` over a square of this radius; all else becomes `background`.
Status Spread(Heap& heap, GrayView mask, int radius, uint8_t value, uint8_t background) {
  for (int i = 0; i < radius; ++i) MIREL_TRY(DilateMask3x3(heap, mask, mask, value, background));
  return Status::kOk;
}

bool TouchesFace(const Beautifier& beautifier, const Blob& area) {
  const Rect centres = {area.box.x, area.box.y, area.box.width - 1, area.box.height - 1};
  return std::ranges::any_of(beautifier.faceEntries, [&](const FaceEntry& face) {
    constexpr int kToMask = kOneQ10 / kDeflashMaskScale;
    return Touches(centres, ScaleRectQ10(beautifier.WorkToImage(face.rect), {kToMask, kToMask}));
  });
}

Status FillHoles(Heap& heap, const Rect& box, GrayView mask) {
  BlobList gaps;
  const Status labelled = LabelComponents(heap, mask, box, 0, gaps);
  if (IsError(labelled)) return labelled;
  for (const Blob& gap : gaps) {
    if (IsEnclosedBy(gap.box, box)) PaintComponent(mask, gap, kMarked);
  }
  return Status::kOk;
}

// Keeps the areas at a face that are above 0.5 % of the mask, or all when none is so large, and
// fills their holes.
Status KeepWholeFaces(const Beautifier& beautifier, GrayView mask) {
  BlobList areas;
  MIREL_TRY(LabelComponents(*beautifier.heap, mask, mask.bounds(), kMarked, areas));
  const bool hasLargeArea = SelectComponentsByArea(areas, Area(mask.size()) / 200) == Status::kOk;
  for (Blob& area : areas) area.valid = area.valid && TouchesFace(beautifier, area);
  if (hasLargeArea) {
    mask.fill(0);
    PaintComponents(mask, areas, kMarked);
  }
  for (const Blob& area : areas) {
    if (area.valid) MIREL_TRY(FillHoles(*beautifier.heap, area.box, mask));
  }
  return Status::kOk;
}

}  // namespace

FaceOutline::FaceOutline(const FaceEntry& face) {
  if (!face.landmarksPlausible || !HasLandmarks(face)) return;
  // Six times the line from the first eye's centre to the second's.
  Point across = {};
  for (int i = 0; i < kEyePoints.count / 2; ++i) {
    across = across + face.points[kEyePoints.first + kEyePoints.count / 2 + i] -
             face.points[kEyePoints.first + i];
  }
  const Point up = {across.y * 7 / 60, -across.x * 7 / 60};  // 0.7 eye distances.
  std::ranges::copy(kJawPoints.of(face.points), corners_.begin());
  std::ranges::transform(kBrowEnds, corners_.begin() + kJawPoints.count,
                         [&](int end) { return face.points[end] + up; });
  found_ = true;
}

// By the crossings of a ray to the right.
bool FaceOutline::Holds(Point pixel) const {
  if (!found_) return false;
  bool inside = false;
  Point a = corners_.back();
  for (const Point b : corners_) {
    if ((a.y > pixel.y) != (b.y > pixel.y)) {
      const int64_t cross =
          int64_t{pixel.x - a.x} * (b.y - a.y) - int64_t{pixel.y - a.y} * (b.x - a.x);
      inside ^= b.y > a.y ? cross < 0 : cross > 0;
    }
    a = b;
  }
  return inside;
}

Status BuildDeflashMask(const Beautifier& beautifier, std::span<DeflashFace> faces,
                        GrayImage& mask) {
  Heap& heap = *beautifier.heap;
  Image small;
  MIREL_TRY(ResizeImage(heap, beautifier.image, beautifier.smallSize, small));
  mask = GrayImage::Zeroed(heap, CellsToCover(beautifier.imageSize(), kDeflashMaskScale));
  if (!mask) return Status::kOutOfMemory;
  for (DeflashFace& face : faces) {
    face.outline = FaceOutline(*face.entry);
    face.skinColours = MeasureFace(beautifier, small, *face.entry, face.outline, mask);
    if (face.skinColours) {
      face.deflashMean = MarkSkin(beautifier, *face.entry, *face.skinColours, mask);
    }
  }
  if (std::ranges::none_of(faces,
                           [](const DeflashFace& face) { return face.deflashMean.has_value(); }))
    return Status::kNotApplicable;
  const int radius = ClosingRadius(beautifier);
  MIREL_TRY(Spread(heap, mask, radius, kMarked, 0));
  MIREL_TRY(KeepWholeFaces(beautifier, mask));
  return Spread(heap, mask, radius, 0, kMarked);
}

}  // namespace mirel
