#include "effects/mouth/lip_mask.h"

#include <algorithm>
#include <array>

#include "base/spline.h"
#include "effects/mask_scale.h"
#include "image/box_filter.h"
#include "image/format.h"
#include "image/mask.h"
#include "state/face_points.h"

namespace mirel {
namespace {

// The edges of a lip as point indexes, each from the left corner to the right one.
struct Lip {
  std::array<int, 7> outer;
  std::array<int, 5> inner;
};

constexpr Lip kUpperLip = {{32, 33, 34, 35, 36, 37, 38}, {32, 62, 63, 64, 38}};
constexpr Lip kLowerLip = {{32, 43, 42, 41, 40, 39, 38}, {32, 65, 66, 67, 38}};

constexpr PointRange kUpperContour = {kLeftMouthCorner, 7};
constexpr PointRange kMiddleOfUpperContour = {34, 3};
constexpr PointRange kMiddleOfLowerContour = {40, 3};

constexpr int kSofteningWindow = 3;
constexpr int kMouthHeightsPerStroke = 12;

// Through the points of a lip's edge divided by `scale`.
template <size_t kCount>
Curve FitLipCurve(const Point* points, const std::array<int, kCount>& indexes, int scale,
                  CurveAxis axis) {
  std::array<Point, kCount> knots;
  std::ranges::transform(indexes, knots.begin(), [&](int index) {
    return Point{points[index].x / scale, points[index].y / scale};
  });
  return FitCurve(knots, axis);
}

// A mouth lies flat when it is wider than tall: its lips are then crossed by columns.
CurveAxis AxisOf(const Point* points) {
  const Rect contour = BoundingBox(kUpperContour.of(points));
  return contour.width > contour.height ? CurveAxis::kByColumn : CurveAxis::kByRow;
}

// The lips in the order in which a line across them meets them.
std::array<Lip, 2> LipsInOrder(const Point* points, CurveAxis axis) {
  const Point left = points[kLeftMouthCorner];
  const Point right = points[kRightMouthCorner];
  const bool upperFirst = axis == CurveAxis::kByColumn ? left.x < right.x : left.y > right.y;
  return upperFirst ? std::array{kUpperLip, kLowerLip} : std::array{kLowerLip, kUpperLip};
}

Rect LipBox(const Point* points, Size image) {
  return Intersect(BoundingBox(kOuterLipPoints.of(points)), Bounds(image));
}

Rect GrowByAFifth(const Rect& box, Size limits) {
  const int dx = box.width / 5;
  const int dy = box.height / 5;
  return GrowRectEven(box, {-dy, -dx, dy, dx}, limits);
}

// A mask on which a mouth is drawn in lines that cross both lips: columns when it lies flat, rows
// when it stands on end. A position on a line is then a row or a column.
class LipCanvas {
 public:
  LipCanvas(Heap& heap, const Point* points, Size image)
      : heap_(heap), points_(points), box_(LipBox(points, image)) {
    const Rect contour = BoundingBox(kUpperContour.of(points));
    scale_ = MakeUpMaskScale(image, std::max(contour.width, contour.height) - 1);
    axis_ = AxisOf(points);
    mask_ = GrayImage::Zeroed(heap, {image.width / scale_, image.height / scale_});
  }

  explicit operator bool() const { return static_cast<bool>(mask_); }
  int scale() const { return scale_; }

  std::array<Lip, 2> LipsInOrder() const { return mirel::LipsInOrder(points_, axis_); }

  template <size_t kCount>
  Curve Fit(const std::array<int, kCount>& indexes) const {
    return FitLipCurve(points_, indexes, scale_, axis_);
  }

  // Calls draw(line) from one end of the upper lip to the other.
  template <typename Draw>
  void ForEachLine(Draw draw) const {
    const Curve contour = Fit(kUpperLip.outer);
    const int last = contour.knots[contour.count - 1].abscissa;
    for (int line = contour.knots[0].abscissa; line <= last; ++line) draw(line);
  }

  // Where the curve crosses a line, kept off the border of the mask.
  int Crossing(const Curve& curve, int line) const {
    const int length = byColumn() ? mask_.height : mask_.width;
    return std::max(std::min(SampleCurve(curve, line), length - 2), 1);
  }

  // Sets the positions from `begin` up to but not including `end`.
  void Fill(int firstLine, int lineCount, int begin, int end, uint8_t value = 255) const {
    FillRect(mask_,
             byColumn() ? Rect{firstLine, begin, lineCount, end - begin}
                        : Rect{begin, firstLine, end - begin, lineCount},
             value);
  }

  // Softens what was drawn.
  Status Soften(int passes) {
    const auto reduce = [this](int value) { return (value / scale_) & ~1; };
    const Rect box = {reduce(box_.x), reduce(box_.y), reduce(box_.width), reduce(box_.height)};
    return RepeatBoxFilter(heap_, mask_, GrowByAFifth(box, mask_.size()), kSofteningWindow, passes);
  }

  void HandOver(GrayImage& mask) { mask = std::move(mask_); }

  Status Finish(int softeningPasses, GrayImage& mask) {
    const Status softened = Soften(softeningPasses);
    HandOver(mask);
    return softened;
  }

 private:
  bool byColumn() const { return axis_ == CurveAxis::kByColumn; }

  Heap& heap_;
  const Point* points_;
  Rect box_;
  int scale_;
  CurveAxis axis_;
  GrayImage mask_;
};

// From the top of the upper lip to the bottom of the lower one.
int MouthHeight(const Point* points) {
  const auto meanOf = [points](PointRange range) {
    Point sum = {};
    for (const Point point : range.of(points)) sum = sum + point;
    return Point{sum.x / range.count, sum.y / range.count};
  };
  return Distance(meanOf(kMiddleOfUpperContour), meanOf(kMiddleOfLowerContour));
}

}  // namespace

Rect LipRegion(const Point* points, Size image) {
  return GrowByAFifth(LipBox(points, image), image);
}

Status BuildLipMask(Heap& heap, const Point* points, Size image, GrayImage& mask) {
  LipCanvas canvas(heap, points, image);
  if (!canvas) return Status::kOutOfMemory;

  const auto [first, second] = canvas.LipsInOrder();
  const Curve firstOuter = canvas.Fit(first.outer);
  const Curve secondOuter = canvas.Fit(second.outer);
  canvas.ForEachLine([&](int line) {
    canvas.Fill(line, 1, canvas.Crossing(firstOuter, line), canvas.Crossing(secondOuter, line));
  });
  return canvas.Finish(/*softeningPasses=*/2, mask);
}

LipOpening::LipOpening(const Point* points, Size image) : image_(image), axis_(AxisOf(points)) {
  const auto [first, second] = LipsInOrder(points, axis_);
  first_ = FitLipCurve(points, first.inner, 1, axis_);
  second_ = FitLipCurve(points, second.inner, 1, axis_);
  const Curve contour = FitLipCurve(points, kUpperLip.outer, 1, axis_);
  firstLine_ = contour.knots[0].abscissa;
  lastLine_ = contour.knots[contour.count - 1].abscissa;
  mouthWidth_ = Distance(points[kLeftMouthCorner], points[kRightMouthCorner]);
}

Status BuildLipLineMask(Heap& heap, const Point* points, Size image, GrayImage& mask) {
  LipCanvas canvas(heap, points, image);
  if (!canvas) return Status::kOutOfMemory;

  const int stroke = std::max(MouthHeight(points) / kMouthHeightsPerStroke / canvas.scale(), 1);
  const auto [first, second] = canvas.LipsInOrder();
  const Curve firstOuter = canvas.Fit(first.outer);
  const Curve secondOuter = canvas.Fit(second.outer);
  canvas.ForEachLine([&](int line) {
    const int begin = canvas.Crossing(firstOuter, line);
    const int end = canvas.Crossing(secondOuter, line);
    const int depth = std::min((end - begin) / 2, stroke);
    // The pen is several lines wide, which closes the stroke where the contour is steep.
    canvas.Fill(line - depth / 2, stroke, begin, begin + depth);
    canvas.Fill(line - depth / 2, stroke, end - depth, end);
  });
  return canvas.Finish(/*softeningPasses=*/1, mask);
}

}  // namespace mirel
