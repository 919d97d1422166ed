#include "meshwarp/warp_grid.h"

#include <algorithm>
#include <cstdlib>

#include "base/trig.h"
#include "image/face_geometry.h"
#include "meshwarp/mesh_warp.h"

namespace mirel {
namespace {

// Across the face from the middle of the eyes outward, in 1/1024 of the largest move: it rises to
// the full move at ten sixteenths of the way to the jaw limit and falls to 0 there.
constexpr std::array<int32_t, 17> kSlimProfileCurve = {0,   102,  184, 256, 358, 512, 666, 799, 881,
                                                       973, 1024, 942, 870, 758, 481, 256, 0};

// Shapes the tent that weights the move down the face, in 1/1024.
constexpr std::array<int32_t, 16> kSlimRampCurve = {0,   61,  123, 184, 246, 358,  492,  645,
                                                    768, 840, 891, 942, 983, 1004, 1014, 1024};

// The largest move is S = D L 160 / 256 in 1/1024 pixel, for eye distance D and level L.
constexpr int kStrengthPerLevel = 160;

// The tent: 0 on the eye line, its peak 682/1024 of the way down, 0 at 5/2 eye distances.
constexpr int kTentPeak = 682;
constexpr int kVerticalReachHalves = 5;

constexpr int kVerticalTableSize = 256;
constexpr int kVerticalStep = 60;  // Along the ramp, in 1/1024 of an entry, for each table entry.

// A curve of 1/1024 steps, sampled at `position` in 1/1024 of an entry.
template <size_t kSize>
int32_t Interpolate(const std::array<int32_t, kSize>& curve, int position) {
  const int i = position >> 10;
  const int f = position & 1023;
  return curve[i] + static_cast<int32_t>((int64_t{curve[i + 1] - curve[i]} * f) >> 10);
}

// The move across one side, in 1/1024 pixel, for each whole pixel from the middle: the profile
// scaled to the largest move, but never more than a third of the side.
HeapArray<int32_t> SideProfile(Heap& heap, int length, int64_t strength) {
  auto profile = HeapArray<int32_t>::Allocate(heap, length);
  if (!profile) return profile;
  const int64_t most = std::min<int64_t>((int64_t{length} << 10) / 3, strength);
  std::array<int32_t, kSlimProfileCurve.size()> scaled;
  std::ranges::transform(kSlimProfileCurve, scaled.begin(),
                         [&](int32_t value) { return static_cast<int32_t>((value * most) >> 10); });
  const int step = (16 << 10) / length;
  for (int j = 0; j < length; ++j) profile[j] = Interpolate(scaled, j * step);
  return profile;
}

// The face turned upright about its centre, and what its eyes say of it.
struct UprightFace {
  Point centre;
  int roll;  // Turning by it makes the face upright; -roll turns back.
  int eyeDistance;
  int middle;   // The x of the middle of the eyes.
  int eyeLine;  // The y of the first eye.
};

UprightFace TurnUpright(const Rect& face, const Rect& firstEye, const Rect& secondEye, int angle) {
  const Point centre = Centre(face);
  const int roll = NormalizeDegrees(EyeDistanceAndRoll(firstEye, secondEye, angle).angle);
  const Point first = RotatePoint(Centre(firstEye), centre, roll);
  const Point second = RotatePoint(Centre(secondEye), centre, roll);
  return {centre, roll, Distance(first, second), (first.x + second.x) / 2, first.y};
}

// How one face moves the nodes: the profiles are in pixels from the middle of the eyes.
struct SlimmingMove {
  UprightFace upright;
  HeapArray<int32_t> left;   // Entry j: the move at j pixels left of the middle.
  HeapArray<int32_t> right;  // And right of it.
  int32_t leftScale;         // Q10; the shorter side is scaled by shorter / longer.
  int32_t rightScale;
  HeapArray<int32_t> vertical;  // The ramp, sampled at 256 places of the tent.
  Quadrilateral box;
};

// A weight in 0..255 of how far down the tent the point lies; -1 above the eye line.
int TentIndex(const UprightFace& face, int y) {
  if (y <= face.eyeLine) return -1;
  const int reach = kVerticalReachHalves * face.eyeDistance / 2;
  if (reach == 0) return 0;
  const int t = ((y - face.eyeLine) << 10) / reach;
  const int weight = std::clamp(
      t < kTentPeak ? (t << 10) / kTentPeak : ((kOneQ10 - t) << 10) / (kOneQ10 - kTentPeak), 0,
      kOneQ10);
  return RoundShiftUp<10>(weight * 255);
}

// The move of an upright point in 1/1024 pixel to pixels, halves up.
int32_t PixelsOf(int64_t vertical, int32_t across, int32_t scale) {
  return static_cast<int32_t>(RoundShiftUp<20>(vertical * ((int64_t{across} * scale) >> 10)));
}

// The move across the face, in whole pixels, of a node at `upright` (the face turned upright);
// 0 above the eye line and beyond the profiles.
int MoveAcross(const SlimmingMove& move, Point upright) {
  const UprightFace& face = move.upright;
  const int tent = TentIndex(face, upright.y);
  if (tent < 0) return 0;
  const int64_t vertical = move.vertical[tent];
  const int across = upright.x - face.middle;
  if (across > 0 && across < move.right.size()) {
    return PixelsOf(vertical, move.right[across], move.rightScale);
  }
  if (across < 0 && -across < move.left.size()) {
    return -PixelsOf(vertical, move.left[-across], move.leftScale);
  }
  return 0;
}

// Each node inside the box that the face moves goes by its move turned back with the face. A node
// that it does not move keeps its place, to the 1/256 pixel.
void MoveNodes(const SlimmingMove& move, Size image, PlaneView<int32_t> gridX,
               PlaneView<int32_t> gridY) {
  const UprightFace& face = move.upright;
  for (int row = 0; row < gridX.height; ++row) {
    for (int column = 0; column < gridX.width; ++column) {
      int32_t& nodeX = gridX.at(column, row);
      int32_t& nodeY = gridY.at(column, row);
      const Point node = {RoundShift<kNodeShift>(nodeX), RoundShift<kNodeShift>(nodeY)};
      if (!Contains(Bounds(image), node) || !IsStrictlyInside(node, move.box)) continue;
      const int across = MoveAcross(move, RotatePoint(node, face.centre, face.roll));
      if (across == 0) continue;
      const Point moved = RotatePoint({across << kNodeShift, 0}, {0, 0}, -face.roll);
      nodeX += moved.x;
      nodeY += moved.y;
    }
  }
}

struct FaceInImage {
  Rect rect;
  Rect firstEye;
  Rect secondEye;
};

// In image pixels, if the face has both eyes and they lie in the image and touch its rectangle.
std::optional<FaceInImage> PlaceFace(const Beautifier& beautifier, const FaceEntry& entry) {
  const FaceInImage face = {beautifier.WorkToImage(entry.rect),
                            beautifier.WorkToImage(entry.firstEyeBox),
                            beautifier.WorkToImage(entry.secondEyeBox)};
  // One eye would measure its distance to the corner of the image.
  if (IsEmpty(face.firstEye) || IsEmpty(face.secondEye) ||
      !CheckRectInImage(face.rect, face.firstEye, face.secondEye, beautifier.imageSize())) {
    return std::nullopt;
  }
  return face;
}

}  // namespace

std::optional<Quadrilateral> SlimmingBoxOf(const FaceCacheRecord* record, const Rect& face) {
  if (record == nullptr || !record->slimmingValid || IsEmpty(record->slimFaceSize)) {
    return std::nullopt;
  }
  const ScaleFactors scale = {RatioQ10(face.width, record->slimFaceSize.width),
                              RatioQ10(face.height, record->slimFaceSize.height)};
  Quadrilateral box;
  std::ranges::transform(record->slimCorners, box.begin(), [&](Point corner) {
    return Centre(face) + ScalePointQ10(corner - record->slimCenter, scale);
  });
  return box;
}

bool IsStrictlyInside(Point point, const Quadrilateral& box) {
  Point from = box.back();
  for (const Point to : box) {
    const Point edge = to - from;
    const Point offset = point - from;
    if (int64_t{edge.x} * offset.y - int64_t{edge.y} * offset.x <= 0) return false;
    from = to;
  }
  return true;
}

Status BuildWarpGrid(const Beautifier& beautifier, PlaneView<int32_t> gridX,
                     PlaneView<int32_t> gridY, int& bandMargin) {
  bandMargin = 0;
  Heap& heap = *beautifier.heap;
  for (const FaceEntry& entry : beautifier.faceEntries) {
    if (!entry.valid) continue;
    const std::optional<FaceInImage> face = PlaceFace(beautifier, entry);
    const FaceCacheRecord* record = beautifier.RecordOf(entry);
    const std::optional<Quadrilateral> box =
        face ? SlimmingBoxOf(record, face->rect) : std::nullopt;
    if (!box) continue;

    const UprightFace upright =
        TurnUpright(face->rect, face->firstEye, face->secondEye, entry.angle);
    const int d = upright.eyeDistance;
    const int mid = upright.middle;
    const int32_t kx = RatioQ10(face->rect.width, record->slimFaceSize.width);
    // The jaw limits, no closer than three quarters of an eye distance.
    const int leftEdge = std::min(mid - 3 * d / 4, mid + ScaleQ10(record->jawLeftOffset, kx));
    const int rightEdge = std::max(mid + ScaleQ10(record->jawRightOffset, kx), 2);
    const int leftLength = mid - std::max(leftEdge, 2) + 1;
    const int rightLength = std::max(rightEdge, mid + 3 * d / 4) - mid + 1;
    // A middle at the border of the image leaves no left side.
    if (leftLength < 1 || rightLength < 1) continue;

    const int64_t strength = (int64_t{d} * beautifier.faceSlimmingLevel * kStrengthPerLevel) >> 8;
    const int sine = std::abs(kTrigTable5Percent.sine[UnrollIndex(upright.roll)]);
    const int reach = static_cast<int>(sine * RoundShift<10>(strength) / 100) & ~1;
    bandMargin = std::max(bandMargin, reach);

    SlimmingMove move = {.upright = upright,
                         .left = SideProfile(heap, leftLength, strength),
                         .right = SideProfile(heap, rightLength, strength),
                         .vertical = HeapArray<int32_t>::Allocate(heap, kVerticalTableSize),
                         .box = *box};
    if (!move.left || !move.right || !move.vertical) return Status::kOutOfMemory;
    for (int j = 0; j < kVerticalTableSize; ++j) {
      move.vertical[j] = Interpolate(kSlimRampCurve, kVerticalStep * j);
    }
    const bool leftShorter = leftLength <= rightLength;
    move.leftScale = leftShorter ? RatioQ10(leftLength, rightLength) : kOneQ10;
    move.rightScale = leftShorter ? kOneQ10 : RatioQ10(rightLength, leftLength);
    MoveNodes(move, beautifier.imageSize(), gridX, gridY);
  }
  return Status::kOk;
}

}  // namespace mirel
