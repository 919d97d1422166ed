#include "analysis/iris/locate_iris.h"

#include "analysis/iris/eye_patch.h"
#include "analysis/iris/eye_profiles.h"
#include "analysis/iris/iris_circle.h"
#include "analysis/iris/iris_edges.h"

namespace mirel {
namespace {

// Relates the rows of the eye patch that are searched to the region of the image that they show.
// "Along" runs from corner to corner of the eye, and "down" from the brow to the cheek.
class EyeFrame {
 public:
  EyeFrame(const Rect& box, QuarterTurn turn, int firstRow, int rowCount)
      : turn_(turn), region_(box) {
    const int rowToImage = RatioQ10(box.width, kEyePatchWidth);
    (IsSideways(turn) ? region_.width : region_.height) = ScaleQ10(rowCount, rowToImage);
    if (turn == QuarterTurn::kUpright) region_.y += ScaleQ10(firstRow, rowToImage);
    if (turn == QuarterTurn::kCounterClockwise) region_.x += ScaleQ10(firstRow, rowToImage);
  }

  const Rect& region() const { return region_; }

  // False when the box is a few pixels large, and rounding has left nothing of it.
  bool IsUsable() const { return rows() > 0; }

  Circle ToImage(const Circle& circle) const {
    const auto toDown = [&](int64_t row) { return SaturateToInt32(row * down() / rows()); };
    const auto [column, row] = circle.centre;
    const Point offset = {
        (IsAlongReversed() ? kEyePatchWidth - column : column) * along() / kEyePatchWidth,
        toDown(IsDownReversed() ? rows() - row : row)};
    return {Origin(region_) + Transpose(offset), toDown(circle.radius)};
  }

  // The centre stays inside a patch of this size.
  Circle ToPatch(const Circle& circle, Size patch) const {
    Point offset = Transpose(circle.centre - Origin(region_));
    if (IsAlongReversed()) offset.x = along() - 1 - offset.x;
    if (IsDownReversed()) offset.y = down() - 1 - offset.y;
    const int scale = RatioQ10(kEyePatchWidth, longerSide());
    return {{std::clamp(ScaleQ10(offset.x, scale), 0, patch.width - 1),
             std::clamp(ScaleQ10(offset.y, scale), 0, patch.height - 1)},
            ScaleQ10(circle.radius, scale)};
  }

  // A y value, or an x value for a sideways face.
  int RowToImage(int row) const {
    const int offset = ScaleQ10(row, RatioQ10(longerSide(), kEyePatchWidth));
    return Transpose(Origin(region_)).y + (IsDownReversed() ? down() - 1 - offset : offset);
  }

 private:
  bool IsAlongReversed() const { return turn_ == QuarterTurn::kCounterClockwise; }
  bool IsDownReversed() const {
    return turn_ == QuarterTurn::kClockwise || turn_ == QuarterTurn::kUpsideDown;
  }

  // Between (x, y) and (along, down), either way.
  Point Transpose(Point point) const { return IsSideways(turn_) ? Point{point.y, point.x} : point; }

  int along() const { return IsSideways(turn_) ? region_.height : region_.width; }
  int down() const { return IsSideways(turn_) ? region_.width : region_.height; }
  int longerSide() const { return std::max(region_.width, region_.height); }

  // The region's extent in rows of the patch.
  int rows() const { return RatioQ10(down(), along()) * kEyePatchWidth >> 10; }

  QuarterTurn turn_;
  Rect region_;
};

}  // namespace

Status LocateIris(Heap& heap, const EngineImage& image, const Rect& eyeBox, QuarterTurn turn,
                  IrisResult& iris) {
  GrayImage patch;
  MIREL_TRY(ExtractEyePatch(heap, image, eyeBox, turn, patch));
  const std::optional<EyeRows> rows = FindEyeRows(patch);
  if (!rows) return Status::kNotApplicable;
  const ConstGrayView eye = patch.crop(RectFromEdges(0, rows->top, patch.width, patch.height - 1));
  const EyeFrame frame(eyeBox, turn, rows->top, eye.height);
  const std::optional<EyeColumns> columns = FindEyeColumns(eye);
  if (!columns || !frame.IsUsable()) return Status::kNotApplicable;

  Circle fitted;
  MIREL_TRY(TraceIrisCircle(heap, eye, rows->irisLine - rows->top, *columns, fitted));
  const Circle circle = frame.ToImage(fitted);
  iris.eyeRegion = frame.region();
  iris.irisLocated = true;
  iris.irisCenter = circle.centre;
  iris.irisRadius = circle.radius;

  const std::optional<IrisEdges> edges = FindIrisEdges(eye, frame.ToPatch(circle, eye.size()));
  if (!edges) return Status::kNotApplicable;
  iris.irisTopEdge = frame.RowToImage(edges->top);
  iris.irisBottomEdge = frame.RowToImage(edges->bottom);
  return Status::kOk;
}

}  // namespace mirel
