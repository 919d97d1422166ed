/*
 * Fills in the lid samples and grid points of an eye mesh, in a point array that already holds the
 * eye's corners and lid points. ComputeEyeMakeupGeometry does this on a face and
 * BuildEyeTemplateGrid on a template. Both use SampleLids and SpreadRow with the mesh's own
 * indexes, so the same index names matching points in the two arrays. The corners and lid points
 * must be in place first, since the sampling reads them from the array it writes to.
 */
#include "effects/eyes/eye_geometry.h"

#include <algorithm>

#include "base/fixed_point.h"
#include "base/trig.h"

namespace mirel {
namespace {

// The shift by 20 under the root is a factor of 1024 outside it: a chord of (3, 4) gives 5120.
int64_t ChordLengthQ10(Point from, Point to) {
  const Point chord = to - from;
  return IntegerSqrt64((Square(int64_t{chord.x}) + Square(int64_t{chord.y})) << 20);
}

// The point at t (Q10) of the Catmull-Rom segment from control[1] to control[2].
Point CatmullRom(std::span<const Point, 4> control, int t) {
  const int t2 = (t * t) >> 10;
  const int t3 = (t * t2) >> 10;
  // Twice the spline's weights, which avoids halves; the sum is halved at the end. The terms in t
  // cancel, so the weights add up to exactly 2048 however t2 and t3 were rounded. At t = 512 they
  // are -128, 1152, 1152 and -128.
  const int doubledWeights[] = {2 * t2 - t3 - t, 3 * t3 - 5 * t2 + 2 * kOneQ10, t + 4 * t2 - 3 * t3,
                                t3 - t2};
  Point sum = {};
  for (int i = 0; i < 4; ++i) {
    sum = sum + Point{doubledWeights[i] * control[i].x, doubledWeights[i] * control[i].y};
  }
  return {RoundShift<10>(sum.x / 2), RoundShift<10>(sum.y / 2)};
}

void SampleLids(const EyeMesh& mesh, Point* points) {
  const auto sample = [&](const int(&lid)[2], PointRange samples) {
    SampleSplineEvenly(
        {points[mesh.eye.leftCorner], points[lid[0]], points[lid[1]], points[mesh.eye.rightCorner]},
        samples.of(points));
  };
  sample(mesh.eye.upperLid, mesh.upperLid());
  sample(mesh.eye.lowerLid, mesh.lowerLid());
}

// Evenly from `left` to `right`, which are the ends of the row.
void SpreadRow(Point left, Point right, std::span<Point> row) {
  const int gaps = static_cast<int>(row.size()) - 1;
  for (int k = 0; k < gaps; ++k) {
    const int64_t weight = kOneQ16 / gaps * k;
    const auto between = [&](int from, int to) {
      return static_cast<int32_t>(RoundShift<16>(from * (kOneQ16 - weight) + to * weight));
    };
    row[k] = {between(left.x, right.x), between(left.y, right.y)};
  }
  // Set directly because the truncated step falls short: with 3 gaps it is 21845, and three of
  // them make 65535, not 65536.
  row.back() = right;
}

// Both eyes' grids lie along the corners of the first eye, unless those coincide.
Rotation GridTilt(const Point* points) {
  // A segment between coinciding corners has no direction to take the tilt from.
  const bool firstHasWidth = points[kFirstEye.leftCorner] != points[kFirstEye.rightCorner];
  const EyePoints& eye = firstHasWidth ? kFirstEye : kSecondEye;
  const int angle = ComputeSegmentAngle(points[eye.leftCorner], points[eye.rightCorner]);
  return Rotation::Undoing(angle).Inverse();
}

}  // namespace

void SampleSplineEvenly(const std::array<Point, 4>& control, std::span<Point> samples) {
  // The ends are doubled so that the first and last chords also have a neighbour on each side.
  const std::array polygon = {control[0], control[0], control[1],
                              control[2], control[3], control[3]};
  const std::array chords = {ChordLengthQ10(control[0], control[1]),
                             ChordLengthQ10(control[1], control[2]),
                             ChordLengthQ10(control[2], control[3])};
  // n samples cut the length into n + 1 parts. Chords of 10, 20 and 10 pixels with 4 samples give
  // a spacing of 8: one sample at 8 on the first chord, two at 6 and 14 on the second, one at 2 on
  // the third.
  const int64_t spacing = (chords[0] + chords[1] + chords[2]) / (std::ssize(samples) + 1);

  auto sample = samples.begin();
  int64_t position = spacing;  // From the start of the chord at hand.
  // What is left of the position carries over to the next chord. A chord of length 0 takes no
  // sample, so it never becomes the divisor.
  for (size_t chord = 0; chord < chords.size(); position -= chords[chord++]) {
    for (; sample != samples.end() && position < chords[chord]; position += spacing) {
      *sample++ = CatmullRom(std::span(polygon).subspan(chord).first<4>(),
                             static_cast<int>(position * kOneQ10 / chords[chord]));
    }
  }
}

bool ComputeEyeMakeupGeometry(const EyeMesh& mesh, Point* points) {
  const Point leftCorner = points[mesh.eye.leftCorner];
  const Point rightCorner = points[mesh.eye.rightCorner];
  if (leftCorner == rightCorner) return false;

  const GridMargins& margins = mesh.margins;
  const int width = Distance(leftCorner, rightCorner);
  const Rotation tilt = GridTilt(points);
  // Margins are given for an eye `margins.eyeWidth` wide. A margin of 30 for a width of 100
  // becomes 15 pixels on an eye 50 wide.
  const auto along = [&](int margin) { return tilt({margin * width / margins.eyeWidth, 0}); };
  const auto across = [&](int margin) { return tilt({0, margin * width / margins.eyeWidth}); };

  // A mirrored mesh has its outer side on the right, so the two margins change places.
  const Point left = leftCorner - along(mesh.mirrored ? margins.inward : margins.outward);
  const Point right = rightCorner + along(mesh.mirrored ? margins.outward : margins.inward);
  const Point up = across(-margins.above);
  const Point down = across(margins.below);
  SpreadRow(left + up, right + up, mesh.topRow().of(points));
  SpreadRow(left + down, right + down, mesh.bottomRow().of(points));
  points[mesh.outerPoint()] = mesh.mirrored ? right : left;
  SampleLids(mesh, points);
  return true;
}

PointArray BuildEyeTemplateGrid(const EyeMesh& mesh, Size plane) {
  PointArray points = {};
  points[mesh.eye.leftCorner] = mesh.anchors.leftCorner;
  points[mesh.eye.rightCorner] = mesh.anchors.rightCorner;
  for (int i = 0; i < 2; ++i) {
    points[mesh.eye.upperLid[i]] = mesh.anchors.upperLid[i];
    points[mesh.eye.lowerLid[i]] = mesh.anchors.lowerLid[i];
  }
  SampleLids(mesh, points.data());

  const Point last = {plane.width - 1, plane.height - 1};
  SpreadRow({0, 0}, {last.x, 0}, mesh.topRow().of(points.data()));
  SpreadRow({0, last.y}, last, mesh.bottomRow().of(points.data()));
  // The same side as in ComputeEyeMakeupGeometry, or the template would be stretched across the
  // eye.
  points[mesh.outerPoint()] = {mesh.mirrored ? last.x : 0, plane.height / 2};
  return points;
}

// `indexes` must not be empty, as the box starts from its first point.
Rect BoundIndexedPoints(const Point* points, std::span<const uint8_t> indexes, Size image) {
  const auto pixelOf = [&](int index) { return Rect{points[index].x, points[index].y, 1, 1}; };
  Rect box = pixelOf(indexes.front());
  for (const int index : indexes) box = Union(box, pixelOf(index));
  return Intersect(box, Bounds(image));
}

}  // namespace mirel
