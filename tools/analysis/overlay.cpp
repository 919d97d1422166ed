/*
 * Builds a diagnostic strip for one face: three magnified, upright crops of the original
 * photograph, showing head, eyes and mouth, pasted side by side. The measurements drawn on them
 * come from the face's cached record, while the crops are framed by the face passed in. Each View
 * keeps one similarity map, used both to warp its crop and to place its marks, so the drawing
 * helpers work in photograph coordinates.
 */
#include "tools/analysis/overlay.h"

#include "base/trig.h"
#include "state/mouth_patch.h"

namespace mirel::tools {
namespace {

using namespace support;

// Shared by all views, so they line up in one row.
constexpr int kViewHeight = 160;

// A magnified part of a photograph, turned upright and drawn on in the photograph's coordinates.
class View {
 public:
  // The given centre lands in the middle of the view, and shownWidth photograph pixels fill its
  // width: 64 shown in 320 gives a scale of 5.
  View(const Picture& photograph, int roll, Vec2 centre, double shownWidth, int width)
      : map_{centre, {width / 2.0, kViewHeight / 2.0}, width / shownWidth, -1.0 * roll},
        picture_(Warp(photograph, map_, width, kViewHeight)) {}

  const Picture& picture() const { return picture_; }

  // The size is in view pixels and isn't magnified, unlike the radius in Circle.
  void Dot(Point at, double size, Rgba colour) { DrawDot(picture_, Map(at), size, colour); }
  void Line(Point from, Point to, Rgba colour) { DrawLine(picture_, Map(from), Map(to), colour); }
  void Circle(Point centre, int radius, Rgba colour) {
    DrawCircle(picture_, Map(centre), radius * map_.scale, colour);
  }

 private:
  Vec2 Map(Point point) const { return map_(ToVec2(point)); }

  // Must stay declared before picture_, whose initialiser reads it.
  Similarity map_;
  Picture picture_;
};

void DrawOutline(View& view, const FaceCacheRecord& record) {
  const FacePlacement& face = *record.measuredFor;
  for (const Rect& cheek : {record.firstCheek, record.secondCheek}) {
    if (record.blushDone) view.Circle(Centre(cheek), cheek.width / 2, kRed);
  }
  // The jaw lines below are skipped too when slimming was not computed.
  if (!record.slimmingComputed) return;
  for (int i = 0; i < 4; ++i) {
    view.Line(record.slimCorners[i], record.slimCorners[(i + 1) % 4],
              record.slimmingValid ? kGreen : kRed);
  }
  const EyeLine eyes = EyeDistanceAndRoll(face.firstEyeBox, face.secondEyeBox, face.angle);
  const Rotation roll = Rotation::Undoing(-eyes.angle);
  const Point middle = Round(ToVec2(Centre(face.firstEyeBox) + Centre(face.secondEyeBox)) * 0.5);
  // The jaw limits are sideways offsets in the face's own frame, so they are turned by the eye
  // roll before being added to the point between the eyes. Each line runs two eye distances along
  // the face.
  for (const int limit : {record.jawLeftOffset, record.jawRightOffset}) {
    view.Line(middle + roll({limit, 0}), middle + roll({limit, 2 * eyes.distance}), kYellow);
  }
}

// Green for a pair that gets catchlights, yellow for one that does not, red for a rejected pair.
void DrawIris(View& view, const FaceCacheRecord& record, const IrisResult& iris, Point spot) {
  if (!iris.irisLocated) return;
  if (!record.irisFound) return view.Circle(iris.irisCenter, iris.irisRadius, kRed);

  // The centre, edges and spot used below are relative to the face rectangle, hence the added
  // origin.
  const Point origin = Origin(record.measuredFor->rect);
  const auto [x, y] = iris.irisCenter;
  const int radius = iris.irisRadius;
  view.Circle(origin + iris.irisCenter, radius, record.catchlightAccepted ? kGreen : kYellow);
  for (const int edge : {iris.irisTopEdge, iris.irisBottomEdge}) {
    // On a sideways face the lid edges are x positions, otherwise y positions. With centre (40,
    // 30), radius 6 and edge 26, the line runs from (34, 26) to (46, 26) when upright and from
    // (26, 24) to (26, 36) when sideways.
    if (IsSideways(QuarterTurnOf(record.measuredFor->angle))) {
      view.Line(origin + Point{edge, y - radius}, origin + Point{edge, y + radius}, kCyan);
    } else {
      view.Line(origin + Point{x - radius, edge}, origin + Point{x + radius, edge}, kCyan);
    }
  }
  // A spot of (0, 0) means there is none.
  if (spot != Point{}) view.Dot(origin + spot, 2, kRed);
}

void DrawMouthLines(View& view, const FaceCacheRecord& record, Size image) {
  if (!record.mouthFound) return;
  const FacePlacement& face = *record.measuredFor;
  // The grid is placed again from the placement the record was measured for, not from the current
  // face, so that the stored path columns and rows keep their meaning.
  const RotatedGrid grid = PlaceMouthPatch({.rect = face.rect,
                                            .angle = face.angle,
                                            .firstEyeBox = face.firstEyeBox,
                                            .secondEyeBox = face.secondEyeBox},
                                           image)
                               ->grid;
  // Turns a patch cell into a photograph point: offset from the patch centre, rotate back, then
  // scale up from the reduced image. With no rotation, centre (100, 80) and step 2, offset (10,
  // -4) gives (110, 76) and then (220, 152).
  const auto toImage = [&](int column, int row) {
    const Point offset = Point{column, row} - Centre(Bounds(grid.size));
    const Point reduced = grid.centre + Rotation::Undoing(grid.angle).Inverse()(offset);
    return Point{reduced.x * grid.step, reduced.y * grid.step};
  };
  // The paths are indexed by patch column, and the last column is included.
  for (int x = record.mouthFirstColumn; x <= record.mouthLastColumn; ++x) {
    view.Dot(toImage(x, record.mouthUpperPath[x]), 0.7, kYellow);
    view.Dot(toImage(x, record.mouthLowerPath[x]), 0.7, kYellow);
    view.Dot(toImage(x, record.mouthGapPath[x]), 0.7, kCyan);
  }
}

}  // namespace

Picture DrawAnalysis(const Portrait& portrait, const EngineFace& face) {
  // The face must already have a record, as the lookup result is dereferenced directly.
  const FaceCacheRecord& record = *FindFaceRecord(portrait.beautifier().faceRecords, face.id);
  const Picture photograph = portrait.original().ToPicture();
  const Vec2 betweenEyes = ToVec2(face.leftEye + face.rightEye) * 0.5;
  // The floor of 1 keeps the view scales finite when both eyes coincide.
  const double eyeDistance = std::max(Length(ToVec2(face.rightEye - face.leftEye)), 1.0);

  View head(photograph, face.angle, ToVec2(Centre(face.rect)), 5 * eyeDistance, kViewHeight);
  DrawOutline(head, record);

  View eyes(photograph, face.angle, betweenEyes, 1.6 * eyeDistance, 2 * kViewHeight);
  DrawIris(eyes, record, record.firstIris, record.firstSpot);
  DrawIris(eyes, record, record.secondIris, record.secondSpot);

  View mouth(photograph, face.angle, ToVec2(face.mouth), 1.2 * eyeDistance, 5 * kViewHeight / 4);
  DrawMouthLines(mouth, record, {photograph.width, photograph.height});
  if (face.points != nullptr) {
    for (const Point point : kLipCurvePoints.of(face.points)) mouth.Dot(point, 2.5, kGreen);
  }

  // The widths are 160, 320 and 200, so the views start at x = 0, 160 and 480 in a row of 680.
  Picture row(head.picture().width + eyes.picture().width + mouth.picture().width, kViewHeight);
  int x = 0;
  for (const View* view : {&head, &eyes, &mouth}) {
    Paste(view->picture(), {x, 0}, row);
    x += view->picture().width;
  }
  return row;
}

}  // namespace mirel::tools
