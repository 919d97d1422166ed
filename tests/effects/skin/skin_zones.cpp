/*
 * Derives from a face's labelled points the pixels on which the skin tests measure, and supplies
 * the measures and the artificial spots. ZonesOf lays out cheeks, features and background corners
 * in a frame turned with the eyes, and keeps these pixels one away from the picture's border.
 * FineVariance relies on that margin, since it reads the eight neighbours of each pixel. PlantSpot
 * and SpotAt take the same centre and radius, so that what one paints the other can find again.
 */
#include "tests/effects/skin/skin_zones.h"

#include <algorithm>
#include <cmath>

#include "support/canvas.h"

namespace mirel::test {
namespace {

using support::LabelledFace;
using support::Vec2;

// Indices into the face's points. Their order matters, because IsInside joins each to the next and
// the last to the first.
constexpr int kLeftBrow[] = {0, 1, 2, 3, 4, 5};
constexpr int kRightBrow[] = {6, 7, 8, 9, 10, 11};
constexpr int kLeftEye[] = {12, 13, 14, 15, 16, 17};
constexpr int kRightEye[] = {18, 19, 20, 21, 22, 23};
constexpr int kOuterLips[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};

// Even-odd rule: each edge that crosses the pixel's row to the right of it flips the answer. The
// outline must not be empty, as the walk starts from its last point.
bool IsInside(const LabelledFace& face, std::span<const int> outline, Point pixel) {
  bool inside = false;
  Vec2 a = face.points[outline.back()];
  for (const int index : outline) {
    const Vec2 b = face.points[index];
    // Comparing both ends with the same strict test counts a corner shared by two edges
    // consistently, and skips level edges, for which the division would be by zero.
    inside ^= (a.y > pixel.y) != (b.y > pixel.y) &&
              pixel.x < a.x + (pixel.y - a.y) * (b.x - a.x) / (b.y - a.y);
    a = b;
  }
  return inside;
}

// Appends to the zone and clips to one pixel inside the picture, so a square beyond the border
// adds nothing.
void AddSquare(Vec2 centre, double half, int width, int height, std::vector<Point>& zone) {
  const Point low = support::Round(centre - Vec2{half, half});
  const Point high = support::Round(centre + Vec2{half, half});
  for (int y = std::max(low.y, 1); y <= std::min(high.y, height - 2); ++y) {
    for (int x = std::max(low.x, 1); x <= std::min(high.x, width - 2); ++x) zone.push_back({x, y});
  }
}

}  // namespace

SkinZones ZonesOf(const LabelledFace& face, int width, int height) {
  SkinZones zones;
  const double eyes = face.EyeDistance();
  // Needs eyes that are apart. The quarter turn makes `down` follow the face's roll: across (1, 0)
  // gives down (0, 1), as y grows downward.
  const Vec2 across = (face.rightEye - face.leftEye) * (1 / eyes);
  const Vec2 down = {-across.y, across.x};
  // With eyes at (100, 100) and (200, 100), the cheeks are centred on (95, 155) and (205, 155),
  // and the forehead point is (150, 40).
  zones.cheek = face.leftEye + down * (0.55 * eyes) - across * (0.05 * eyes);
  zones.forehead = (face.leftEye + face.rightEye) * 0.5 - down * (0.6 * eyes);
  const Vec2 otherCheek = face.rightEye + down * (0.55 * eyes) + across * (0.05 * eyes);
  for (const Vec2 centre : {zones.cheek, otherCheek}) {
    AddSquare(centre, 0.12 * eyes, width, height, zones.cheeks);
  }

  std::vector<Point> points;
  for (int i = 0; i <= 61; ++i) points.push_back(support::Round(face.points[i]));
  const Rect box = BoundingBox(points);
  const int margin = static_cast<int>(eyes / 2);
  zones.face =
      Intersect({box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin},
                {0, 0, width, height});
  const Point corner = support::Round(face.centre - Vec2{0.75 * face.side, 0.75 * face.side});
  const int side = static_cast<int>(1.5 * face.side);
  zones.head = Intersect({corner.x, corner.y, side, side}, {0, 0, width, height});
  for (int y = zones.face.y; y < Bottom(zones.face); ++y) {
    for (int x = zones.face.x; x < Right(zones.face); ++x) {
      const Point at = {x, y};
      // Leaves out the border pixels for the same reason as AddSquare does.
      if (x < 1 || y < 1 || x > width - 2 || y > height - 2) continue;
      for (const std::span<const int> outline :
           {std::span<const int>(kLeftBrow), std::span<const int>(kRightBrow),
            std::span<const int>(kLeftEye), std::span<const int>(kRightEye),
            std::span<const int>(kOuterLips)}) {
        if (IsInside(face, outline, at)) zones.features.push_back(at);
      }
    }
  }
  // In a 400 x 600 picture this is 20, so each square is centred 20 pixels in from two edges and
  // spans about 40.
  const double far = std::min(width, height) / 20.0;
  AddSquare({far, far}, far, width, height, zones.far);
  AddSquare({width - far, far}, far, width, height, zones.far);
  return zones;
}

// The zone must hold at least one pixel, or the result is 0 / 0, and each pixel must lie at least
// one in from the border.
double FineVariance(const support::Frame& frame, std::span<const Point> zone) {
  double sum = 0;
  for (const Point at : zone) {
    int local = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) local += frame.luma(at.x + dx, at.y + dy);
    }
    // A pixel 9 levels above a flat neighbourhood lifts the mean by 1, so it differs by 8 and adds
    // 64.
    const double difference = frame.luma(at.x, at.y) - local / 9.0;
    sum += difference * difference;
  }
  return sum / zone.size();
}

// An empty zone gives 0, which makes IsSameOver true without comparing a pixel.
int LargestChangeOver(const support::Frame& a, const support::Frame& b,
                      std::span<const Point> zone) {
  int largest = 0;
  for (const Point at : zone) {
    for (int component = 0; component < 3; ++component) {
      largest = std::max(
          largest, std::abs(a.sample(component, at.x, at.y) - b.sample(component, at.x, at.y)));
    }
  }
  return largest;
}

bool IsSameOver(const support::Frame& a, const support::Frame& b, std::span<const Point> zone) {
  return LargestChangeOver(a, b, zone) == 0;
}

// Pixels between one and two radii go into neither list, as PlantSpot's soft edge reaches to one
// and a half. Nothing is clipped to a picture, so the centre must lie far enough from the border
// for the ring to be readable.
Spot SpotAt(Vec2 centre, double radius) {
  Spot spot;
  const int reach = static_cast<int>(std::ceil(3 * radius));
  const Point middle = support::Round(centre);
  for (int y = middle.y - reach; y <= middle.y + reach; ++y) {
    for (int x = middle.x - reach; x <= middle.x + reach; ++x) {
      const double distance = Length(Vec2{1.0 * x, 1.0 * y} - centre);
      if (distance <= radius) spot.inside.push_back({x, y});
      if (distance >= 2 * radius && distance <= 3 * radius) spot.ring.push_back({x, y});
    }
  }
  return spot;
}

void PlantSpot(support::Picture& picture, Vec2 centre, double radius, int red, int green,
               int blue) {
  const int reach = static_cast<int>(std::ceil(1.5 * radius));
  const Point middle = support::Round(centre);
  // Changes may be negative, and clamping before the cast keeps a bright or dark channel from
  // wrapping round.
  const auto add = [](uint8_t& value, double change) {
    value = static_cast<uint8_t>(std::clamp(std::lround(value + change), 0L, 255L));
  };
  for (int y = middle.y - reach; y <= middle.y + reach; ++y) {
    for (int x = middle.x - reach; x <= middle.x + reach; ++x) {
      const double distance = Length(Vec2{1.0 * x, 1.0 * y} - centre) / radius;
      // Full out to the radius, falling to nothing at one and a half radii.
      const double share = std::clamp(3 - 2 * distance, 0.0, 1.0);
      if (share == 0) continue;
      support::Rgba& pixel = picture.at(x, y);
      add(pixel.r, share * red);
      add(pixel.g, share * green);
      add(pixel.b, share * blue);
    }
  }
}

}  // namespace mirel::test
