#include "analysis/outline/slimming_outline.h"

#include <array>
#include <cstdlib>

#include "base/trig.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

using Quadrilateral = std::array<Point, 4>;

// The corner pixels, clockwise from the top left.
Quadrilateral CornersOf(const Rect& rect) {
  const int right = Right(rect) - 1;
  const int bottom = Bottom(rect) - 1;
  return {{{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}}};
}

// The skin mask round a face, turned upright; it is as large as the turned face rectangle's bounds.
class UprightSkin {
 public:
  UprightSkin(ConstGrayView skin, const Rect& face, int roll)
      : skin_(skin), centre_(Centre(face)), upright_(Rotation::Undoing(roll)) {
    const int cosine = std::abs(upright_.cosine);
    const int sine = std::abs(upright_.sine);
    size_ = {RoundShift<16>(face.height * sine + face.width * cosine),
             RoundShift<16>(face.height * cosine + face.width * sine)};
  }

  Size size() const { return size_; }
  Point FromMask(Point point) const { return upright_(point - centre_) + middle(); }

  int ColumnSum(int x, int firstRow, int lastRow) const {
    int sum = 0;
    for (int y = std::max(firstRow, 0); y <= std::min(lastRow, size_.height - 1); ++y) {
      const Point source = centre_ + upright_.Inverse()(Point{x, y} - middle());
      if (Contains(skin_.bounds(), source)) sum += skin_.at(source.x, source.y);
    }
    return sum;
  }

 private:
  Point middle() const { return Centre(Bounds(size_)); }

  ConstGrayView skin_;
  Point centre_;
  Rotation upright_;
  Size size_;
};

struct Extent {
  int left;
  int right;
};

// The outermost columns with some skin from the temples to the cheeks; without any, the borders.
Extent FindContour(const UprightSkin& skin, int eyeRow) {
  const auto [width, height] = skin.size();
  const auto hasSkin = [&, rows = height](int x) {
    return skin.ColumnSum(x, eyeRow - rows / 8, eyeRow + rows / 4) > rows / 16;
  };
  int left = 0;
  while (left < width && !hasSkin(left)) ++left;
  if (left == width) return {0, width};
  int right = width - 1;
  while (!hasSkin(right)) --right;
  return {left, right};
}

// From the middle of the eyes, in pixels of the mask: halfway between 1.5 eye distances and the
// contour, which counts as lying between 1.5 and 2.2.
Extent FindJawLimits(ConstGrayView mask, const BeautifierFace& small, int roll) {
  const UprightSkin skin(mask, small.rect, roll);
  const Point firstEye = skin.FromMask(Centre(small.firstEyeBox));
  const Point secondEye = skin.FromMask(Centre(small.secondEyeBox));
  const int middle = (firstEye.x + secondEye.x) / 2;
  const Extent contour = FindContour(skin, (firstEye.y + secondEye.y) / 2);

  const int eyeDistance = Distance(firstEye, secondEye);
  const int inner = 3 * eyeDistance / 2;
  const int outer = 11 * eyeDistance / 5;
  const int left = std::clamp(contour.left, middle - outer, middle - inner);
  const int right = std::clamp(contour.right, middle + inner, middle + outer);
  return {(middle - inner + left) / 2 - middle, (middle + inner + right) / 2 - middle};
}

// Four eye distances wide, two thirds of the way from the face's height to five, and turned with
// the face.
Quadrilateral SlimmingBox(const Rect& face, EyeLine eyes) {
  const int marginX = (4 * eyes.distance - face.width) / 2;
  const int marginY = (5 * eyes.distance - face.height) / 3;
  Quadrilateral corners = CornersOf(RectFromEdges(face.x - marginX, face.y - marginY,
                                                  Right(face) + marginX, Bottom(face) + marginY));
  for (Point& corner : corners) corner = RotatePoint(corner, Centre(face), -eyes.angle);
  return corners;
}

bool IsStrictlyInside(Point point, const Quadrilateral& clockwise) {
  Point from = clockwise.back();
  for (const Point to : clockwise) {
    const Point side = to - from;
    const Point offset = point - from;
    if (int64_t{side.x} * offset.y <= int64_t{side.y} * offset.x) return false;
    from = to;
  }
  return true;
}

bool HasCornerInOther(const Quadrilateral& box, const Rect& face) {
  const Rect interior = {face.x + 1, face.y + 1, face.width - 2, face.height - 2};
  return std::ranges::any_of(CornersOf(face),
                             [&](Point at) { return IsStrictlyInside(at, box); }) ||
         std::ranges::any_of(box, [&](Point at) { return Contains(interior, at); });
}

Rect BoundsInImage(Quadrilateral corners, Size image) {
  for (Point& corner : corners) {
    corner = {std::clamp(corner.x, 0, image.width - 1), std::clamp(corner.y, 0, image.height - 1)};
  }
  return BoundingBox(corners);
}

bool Conflicts(const Beautifier& beautifier, const FaceCacheRecord& record,
               const BeautifierFace& other) {
  if (HasCornerInOther(record.slimCorners, other.rect)) return true;
  const FaceCacheRecord* rival = beautifier.RecordOf(other);
  if (rival == nullptr || !rival->slimmingValid) return false;
  const Rect own = BoundsInImage(record.slimCorners, beautifier.imageSize());
  const Rect theirs = BoundsInImage(rival->slimCorners, beautifier.imageSize());
  return Touches(own, theirs) && Area(own) < Area(theirs);
}

}  // namespace

Status MeasureSlimmingOutline(const Beautifier& beautifier, ConstGrayView skin,
                              const BeautifierFace& face, FaceCacheRecord& record) {
  const ScaleFactors toSmall = ScaleBetween(beautifier.imageSize(), beautifier.smallSize);
  const BeautifierFace small = ClipFaceToImage(ScaleBeautifierFace(face, toSmall), skin.size());
  if (IsEmpty(face.rect) ||
      !CheckRectInImage(small.rect, small.firstEyeBox, small.secondEyeBox, skin.size())) {
    return Status::kNotApplicable;
  }

  const EyeLine eyes = EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, face.angle);
  const Extent limits = FindJawLimits(skin, small, eyes.angle);
  record.jawLeftOffset = ScaleQ10(limits.left, beautifier.imageToSmall.x);
  record.jawRightOffset = ScaleQ10(limits.right, beautifier.imageToSmall.x);
  record.slimFaceSize = SizeOf(face.rect);
  record.slimCenter = Centre(face.rect);
  record.slimCorners = SlimmingBox(face.rect, eyes);
  record.slimmingComputed = record.slimmingValid = true;
  return Status::kOk;
}

void WithdrawConflictingOutlines(const Beautifier& beautifier,
                                 std::span<const BeautifierFace> faces) {
  for (const BeautifierFace& face : faces) {
    FaceCacheRecord* record = beautifier.RecordOf(face);
    if (record == nullptr || !record->slimmingValid) continue;
    record->slimmingValid = std::ranges::none_of(faces, [&](const BeautifierFace& other) {
      return &other != &face && Conflicts(beautifier, *record, other);
    });
  }
}

}  // namespace mirel
