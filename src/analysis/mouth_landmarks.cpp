#include "analysis/mouth_landmarks.h"

#include <array>
#include <cstdlib>

#include "base/spline.h"
#include "base/trig.h"
#include "image/accessors.h"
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

// Teeth that show plainly on the way from the outer edge of the upper lip to that of the lower one:
// a run of pixels that are nearly grey, brighter and less red than the lips. A closed mouth has no
// such run, nor has an opening that is dark. Without colour, teeth cannot be told from a pale
// lower lip, its gloss or the skin below it, and none is looked for. On a small face the way is
// short, and its few pixels blend lip, gloss and skin: there teeth must be much brighter than the
// lips, and not bluish, as the sheen of a lip or of pale skin may be.
class ShownTeeth {
 public:
  explicit ShownTeeth(const EngineImage& image) : pixels_(image) {}

  // Where the run begins and ends, as steps of `length` from `upper`.
  struct Run {
    int first;
    int last;
    int length;
  };

  std::optional<Run> Between(Point upper, Point lower) const {
    const Point span = lower - upper;
    const int length = std::max(std::abs(span.x), std::abs(span.y));
    if (length < kShortestWay || length > kLongestWay) return std::nullopt;
    std::array<Yuv, kLongestWay + 1> pixels;
    for (int step = 0; step <= length; ++step) {
      const Point place = Along(upper, lower, {0, 0, length}, step);
      pixels[step] = pixels_.ReadPixel(place.x, place.y);
    }
    const std::span<const Yuv> way = std::span(pixels).first(length + 1);
    const std::optional<Lips> lips = LipsOf(way);
    if (!lips) return std::nullopt;
    const bool isShort = length < kLipParts * kFewestPixels;
    const int brighter = isShort ? kBrighterOnShortWay : kBrighter;
    const int bluest = isShort ? kGrey + kBluishOnShortWay : kGrey + kGreyReach;
    const auto isTooth = [&](Yuv pixel) {
      return std::abs(pixel.u - kGrey) <= kGreyReach && pixel.u <= bluest &&
             std::abs(pixel.v - kGrey) <= kGreyReach && pixel.y >= lips->luma + brighter &&
             pixel.v + kLessRed <= lips->redness;
    };
    // The longest run, over gaps of one pixel, that has lip on both sides. The upper and the
    // lower row of teeth, parted by the dark of the mouth, count as one run.
    Run best = {0, -1, length};
    Run rows = best;
    int first = -1, last = -1;
    for (int step = 1; step <= length; ++step) {
      if (step < length && isTooth(way[step])) {
        if (first < 0) first = step;
        last = step;
        continue;
      }
      if (last < 0 || (step < length && step - last <= kLongestGap)) continue;
      const Run run = {first, last, length};
      first = last = -1;
      if (run.last - run.first + 1 < kFewestPixels || !HasLipAround(way, run)) continue;
      const bool sameMouth = rows.last >= 0 && IsMouthBetween(way, rows, run, *lips);
      rows = {sameMouth ? rows.first : run.first, run.last, length};
      if (rows.last - rows.first > best.last - best.first) best = rows;
    }
    if (best.last - best.first + 1 < std::max(kFewestPixels, length / kShareOfWay)) {
      return std::nullopt;
    }
    return best;
  }

  // The place `step` steps of `run.length` from `upper`.
  static Point Along(Point upper, Point lower, const Run& run, int step) {
    const auto part = [&](int extent) {
      const int64_t share = int64_t{std::abs(extent)} * step;
      return static_cast<int>(extent < 0 ? -DivideRounding(share, run.length)
                                         : DivideRounding(share, run.length));
    };
    return upper + Point{part(lower.x - upper.x), part(lower.y - upper.y)};
  }

 private:
  struct Lips {
    int luma;
    int redness;
  };

  // Whether the dark of the mouth parts two runs: a pixel between them darker than the lips, and
  // none nearly as red as they are, which would be lip between a row of teeth and the sheen of
  // the lower lip.
  static bool IsMouthBetween(std::span<const Yuv> way, const Run& upper, const Run& lower,
                             const Lips& lips) {
    const std::span gap = way.subspan(upper.last + 1, lower.first - upper.last - 1);
    const auto isDark = [&](Yuv pixel) { return pixel.y + kBrighter <= lips.luma; };
    const auto isRed = [&](Yuv pixel) { return pixel.v + kLessRed > lips.redness; };
    return std::ranges::any_of(gap, isDark) && std::ranges::none_of(gap, isRed);
  }

  // Whether both sides of a run show lip: redder than it is on the whole. An upper lip may be
  // darker only, as it often is on dark skin, no redder than teeth in the shade of it. A pale
  // band of skin below the lower lip, where its points lie too low, has lip on one side only.
  static bool HasLipAround(std::span<const Yuv> way, const Run& run) {
    const std::span teeth = way.subspan(run.first, run.last - run.first + 1);
    int luma = 0, redness = 0;
    for (const Yuv pixel : teeth) luma += pixel.y, redness += pixel.v;
    luma /= static_cast<int>(teeth.size());
    redness /= static_cast<int>(teeth.size());
    const auto isLip = [&](Yuv pixel) { return pixel.v >= redness + kLessRed; };
    const auto isUpperLip = [&](Yuv pixel) { return isLip(pixel) || pixel.y + kBrighter <= luma; };
    return std::ranges::any_of(way.first(run.first), isUpperLip) &&
           std::ranges::any_of(way.subspan(run.last + 1), isLip);
  }

  // The reddest pixel of the way is lip. Nothing when it is too little red to tell lips from
  // teeth by.
  static std::optional<Lips> LipsOf(std::span<const Yuv> way) {
    const Yuv reddest = *std::ranges::max_element(way, {}, &Yuv::v);
    if (reddest.v < kGrey + kLessRed) return std::nullopt;
    return Lips{reddest.y, reddest.v};
  }

  static constexpr int kGrey = 128;
  static constexpr int kGreyReach = 24;
  static constexpr int kLessRed = 8;
  static constexpr int kBrighter = 10;
  static constexpr int kLongestGap = 1;
  static constexpr int kFewestPixels = 3;
  static constexpr int kLipParts = 5;
  // A way shorter than kLipParts runs of kFewestPixels is short; one shorter than kShortestWay has
  // too few pixels to tell teeth by.
  static constexpr int kShortestWay = 8;
  static constexpr int kBrighterOnShortWay = 40;
  static constexpr int kBluishOnShortWay = 4;
  static constexpr int kShareOfWay = 8;  // An eighth of the way from lip to lip at least.
  static constexpr int kLongestWay = 1024;

  PixelReader pixels_;
};

// Opens the inner lip points of every column across which teeth show plainly up to the teeth, if
// they show across the middle of the mouth: a mouth whose lines were not found would otherwise be
// painted as a closed one, teeth and all, and one whose edges were found inside the teeth would
// have the rest of them painted. Points that lie on the lips beyond the teeth stay.
void OpenLipLandmarksToTeeth(const EngineImage& image, FacePoints points) {
  const ShownTeeth teeth(image);
  std::array<std::optional<ShownTeeth::Run>, kLipColumns.size()> found;
  for (size_t column = 0; column < kLipColumns.size(); ++column) {
    const auto [outerUpper, outerLower] = kLipColumns[column];
    if (!IsPlaced(points[outerUpper]) || !IsPlaced(points[outerLower])) continue;
    found[column] = teeth.Between(points[outerUpper], points[outerLower]);
  }
  if (!found[kLipColumns.size() / 2]) return;
  const Point corners = points[kRightMouthCorner] - points[kLeftMouthCorner];
  if (corners == Point{}) return;
  for (size_t column = 0; column < kLipColumns.size(); ++column) {
    if (!found[column]) continue;
    const Point upper = points[kLipColumns[column].outerUpper];
    const Point lower = points[kLipColumns[column].outerLower];
    const ShownTeeth::Run& run = *found[column];
    // How far along the way from the upper lip's outer edge to the lower's a point lies, in steps.
    const auto stepOf = [&](Point point) {
      const Point span = lower - upper;
      const Point offset = point - upper;
      const int64_t squared = int64_t{span.x} * span.x + int64_t{span.y} * span.y;
      return (int64_t{offset.x} * span.x + int64_t{offset.y} * span.y) * run.length / squared;
    };
    // As the measured points: in the middle of the column, across the mouth from there.
    const Point middle = {(upper.x + lower.x) / 2, (upper.y + lower.y) / 2};
    const Point across = {corners.y, -corners.x};
    const int64_t squared = int64_t{across.x} * across.x + int64_t{across.y} * across.y;
    const auto inColumn = [&](int step) {
      const Point offset = ShownTeeth::Along(upper, lower, run, step) - middle;
      const int64_t reach = int64_t{offset.x} * across.x + int64_t{offset.y} * across.y;
      const auto part = [&](int extent) {
        const int rounded = static_cast<int>(DivideRounding(std::abs(reach * extent), squared));
        return (reach < 0) != (extent < 0) ? -rounded : rounded;
      };
      return middle + Point{part(across.x), part(across.y)};
    };
    Point& innerUpper = points[kInnerUpperLip.first + column];
    Point& innerLower = points[kInnerLowerLip.first + column];
    if (IsMissing(innerUpper) || stepOf(innerUpper) >= run.first)
      innerUpper = inColumn(run.first - 1);
    if (IsMissing(innerLower) || stepOf(innerLower) <= run.last)
      innerLower = inColumn(run.last + 1);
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
  // Points that the caller set stay where they are.
  const bool noneSet = std::ranges::all_of(kLipCurvePoints.of(entry.points), IsMissing);

  const BeautifierFace face =
      ClipFaceToImage(ScaleBeautifierFace(entry, toImage), beautifier.imageSize());
  InnerEdges edges;
  const Status measured = MeasureInnerEdges(beautifier, face, edges);
  if (measured == Status::kOutOfMemory) return measured;
  AdjustLipLandmarks(points, kInnerUpperLip, edges.upper.span(), edges.frame);
  AdjustLipLandmarks(points, kInnerLowerLip, edges.lower.span(), edges.frame);
  if (noneSet) OpenLipLandmarksToTeeth(beautifier.image, points);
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
