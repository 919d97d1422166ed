#include "analysis/mouth_landmarks.h"

#include <array>
#include <cstdlib>

#include "base/spline.h"
#include "base/trig.h"
#include "state/mouth_patch.h"

namespace mirel {
namespace {

using FacePoints = std::span<Point>;

// Two opposite points of the outer lips. Each lip has one lip-curve point between them.
struct LipColumn {
  int outerUpper;
  int outerLower;
};

constexpr std::array<LipColumn, 3> kLipColumns = {{{33, 42}, {35, 41}, {37, 40}}};
constexpr PointRange kInnerUpperLip = {kLipCurvePoints.first, 3};
constexpr PointRange kInnerLowerLip = {kInnerUpperLip.end(), 3};

bool IsMissing(Point lipCurvePoint) { return lipCurvePoint.x == 0; }
bool IsPlaced(Point point) { return point.x != 0 && point.y != 0; }

// The image's axes as the mouth sees them: it runs more along one than across.
class MouthAxes {
 public:
  MouthAxes(Point leftCorner, Point rightCorner) {
    const Point span = rightCorner - leftCorner;
    level_ = std::abs(span.y) < std::abs(span.x);
  }
  explicit MouthAxes(FacePoints points)
      : MouthAxes(points[kLeftMouthCorner], points[kRightMouthCorner]) {}

  CurveAxis curveAxis() const { return level_ ? CurveAxis::kByColumn : CurveAxis::kByRow; }
  int along(Point point) const { return level_ ? point.x : point.y; }
  int across(Point point) const { return level_ ? point.y : point.x; }
  Point at(int alongMouth, int acrossMouth) const {
    return level_ ? Point{alongMouth, acrossMouth} : Point{acrossMouth, alongMouth};
  }

 private:
  bool level_;
};

// The mouth stood upright about the centre of the patch that it was measured in, in pixels of
// the image. There the lines from the upper to the lower lip run down the columns, whatever the
// face's roll.
struct MouthFrame {
  Point centre;
  int angle = 0;  // The roll that the patch undid; 0 leaves every point where it is.

  Point Upright(Point inImage) const { return RotatePoint(inImage, centre, angle); }
  Point InImage(Point upright) const { return RotatePoint(upright, centre, -angle); }
};

// Where each lip meets the opening of the mouth, in the upright frame: a point for each of its
// columns.
struct InnerEdges {
  MouthFrame frame;
  HeapArray<Point> upper;
  HeapArray<Point> lower;
};

// Takes a row for each column of the patch to the upright frame, at the image's scale. Empty
// when memory is refused.
HeapArray<Point> UprightEdge(Heap& heap, const MouthPatch& patch, std::span<int32_t> patchRows) {
  const auto [centre, size] = patch.box;
  const auto rows = HeapArray<int32_t>::Allocate(heap, size.width);
  auto edge = HeapArray<Point>::Allocate(heap, size.width);
  if (!rows || !edge) return {};

  for (int32_t& row : patchRows) row *= patch.grid.step;
  ResamplePointList(patchRows, rows.span());
  const Point corner = centre - Point{size.width / 2, size.height / 2};
  for (int x = 0; x < size.width; ++x) edge[x] = corner + Point{x, rows[x]};
  return edge;
}

// Leaves `edges` empty unless the result is kOk.
Status MeasureInnerEdges(const Beautifier& beautifier, const BeautifierFace& face,
                         InnerEdges& edges) {
  const FaceCacheRecord* record = beautifier.RecordOf(face);
  if (record == nullptr) return Status::kNotApplicable;
  const auto curves = MouthCurvesOf(*record);
  const auto patch = PlaceMouthPatch(face, beautifier.imageSize());
  if (!curves || !patch) return Status::kNotApplicable;

  Heap& heap = *beautifier.heap;
  RotatedPatches patches;
  MIREL_TRY(BuildRotatedMask(heap, beautifier.image, patch->grid, patches));
  const auto teeth = GrayImage::Allocate(heap, patch->grid.size);
  const auto rows = Plane<int32_t>::Allocate(heap, {patch->grid.size.width, 2});
  if (!teeth || !rows) return Status::kOutOfMemory;
  MIREL_TRY(BuildContourMask(heap, patch->faceWidth, patches, *curves, teeth, rows.span(0),
                             rows.span(1)));

  InnerEdges found = {{patch->box.centre, patch->grid.angle},
                      UprightEdge(heap, *patch, rows.span(0)),
                      UprightEdge(heap, *patch, rows.span(1))};
  if (!found.upper || !found.lower) return Status::kOutOfMemory;
  edges = std::move(found);
  return Status::kOk;
}

// Where an inner edge passes between two opposite points of the outer lips: its mean over a tenth
// of their distance to either side. Nothing when that is not strictly between them.
std::optional<Point> FindCrossing(std::span<const Point> edge, Point upper, Point lower,
                                  const MouthAxes& axes) {
  const auto [near, far] = std::minmax({axes.across(upper), axes.across(lower)});
  const int middle = axes.along(upper + lower) / 2;
  int64_t sum = 0;
  int count = 0;
  for (const Point point : edge) {
    if (std::abs(axes.along(point) - middle) >= (far - near) / 10) continue;
    sum += axes.across(point);
    ++count;
  }
  if (count == 0) return std::nullopt;
  const int mean = static_cast<int>(sum / count);
  if (mean <= near || mean >= far) return std::nullopt;
  return axes.at(middle, mean);
}

// Moves the missing points of one lip onto its measured edge, where that makes sense. The edge is
// crossed in the upright frame: in the image's own columns, a tilted lip's points would be sought
// along the lip instead of across it, and beyond 30 degrees or so they would land on the teeth.
void AdjustLipLandmarks(FacePoints points, PointRange lip, std::span<const Point> edge,
                        const MouthFrame& frame) {
  const MouthAxes axes(frame.Upright(points[kLeftMouthCorner]),
                       frame.Upright(points[kRightMouthCorner]));
  Point* inner = &points[lip.first];
  for (const auto [outerUpper, outerLower] : kLipColumns) {
    const Point upper = points[outerUpper];
    const Point lower = points[outerLower];
    if (IsMissing(*inner) && IsPlaced(upper) && IsPlaced(lower)) {
      const auto crossing = FindCrossing(edge, frame.Upright(upper), frame.Upright(lower), axes);
      if (crossing) *inner = frame.InImage(*crossing);
    }
    ++inner;
  }
}

// Puts those that are still missing on the curve through the corners and the others.
void InterpolateLipLandmarks(FacePoints points, PointRange lip) {
  std::array<Point, kLipColumns.size() + 2> knots = {points[kLeftMouthCorner]};
  auto end = std::ranges::copy_if(lip.of(points.data()), knots.begin() + 1, IsPlaced).out;
  *end++ = points[kRightMouthCorner];

  const MouthAxes axes(points);
  const Curve curve = FitCurve({knots.begin(), end}, axes.curveAxis());
  Point* inner = &points[lip.first];
  for (const auto [outerUpper, outerLower] : kLipColumns) {
    if (IsMissing(*inner)) {
      const int middle = axes.along(points[outerUpper] + points[outerLower]) / 2;
      const int across = SampleCurve(curve, middle);
      *inner = axes.at(middle, std::clamp(across, -kMaxPointCoordinate, kMaxPointCoordinate));
    }
    ++inner;
  }
}

Status CompleteLips(const Beautifier& beautifier, const FaceEntry& entry, ScaleFactors toImage) {
  const FacePoints points(entry.points, kLipCurvePoints.end());
  if (std::ranges::none_of(kLipCurvePoints.of(entry.points), IsMissing)) return Status::kOk;

  const BeautifierFace face =
      ClipFaceToImage(ScaleBeautifierFace(entry, toImage), beautifier.imageSize());
  InnerEdges edges;
  const Status measured = MeasureInnerEdges(beautifier, face, edges);
  if (measured == Status::kOutOfMemory) return measured;
  AdjustLipLandmarks(points, kInnerUpperLip, edges.upper.span(), edges.frame);
  AdjustLipLandmarks(points, kInnerLowerLip, edges.lower.span(), edges.frame);
  InterpolateLipLandmarks(points, kInnerUpperLip);
  InterpolateLipLandmarks(points, kInnerLowerLip);
  return Status::kOk;
}

}  // namespace

Status RefineMouthLandmarks(const Beautifier& beautifier, std::span<FaceEntry> faces,
                            ScaleFactors toImage) {
  Status result = Status::kNotApplicable;
  for (const FaceEntry& face : faces) {
    if (!face.landmarksPlausible) continue;
    MIREL_TRY(CompleteLips(beautifier, face, toImage));
    result = Status::kOk;
  }
  return result;
}

}  // namespace mirel
