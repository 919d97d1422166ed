#include "effects/eyes/magnify.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "base/fixed_point.h"
#include "effects/eyes/magnify_tables.h"
#include "image/channel.h"
#include "image/plane.h"

namespace mirel {
namespace {

constexpr int kOneQ12 = 1 << 12;

// The centre and the even radius keep the disc's square on whole chroma samples.
struct Disc {
  Point centre;
  int radius;
};

Disc DiscOf(const IrisCircle& iris, int level) {
  constexpr int kUnit = 40960;
  const int64_t factor = (kRadiusFactorTable[level - 1] * kUnit + 500) / 1000;
  const int radius = SaturateToInt32(RoundShiftUp<1>(iris.radius * factor / (kUnit / 2)) + 1);
  return {{WrappingAdd(iris.centre.x, 1) & ~3, iris.centre.y & ~1}, radius & ~1};
}

// The last column of the disc in the row `dy` from its centre.
int HalfWidth(int radius, int dy) { return IntegerSqrt(Square(radius) - Square(dy)); }

// sqrt(hypotenuse^2 - leg^2), or 0. Sides of more than 32 bits lose their lowest ones.
int64_t OtherLeg(uint64_t hypotenuse, uint64_t leg) {
  if (leg >= hypotenuse) return 0;
  const int shift = std::bit_width(hypotenuse >> 32);
  return int64_t{IntegerSqrt64(Square(hypotenuse >> shift) - Square(leg >> shift))} << shift;
}

// Where the pixel at (dx, dy) from the centre, both at least 0, is taken from, in Q12. That is
// never further out than the pixel itself.
Point SourceOffset(int dx, int dy, int64_t radius, const MagnifyProfile& profile) {
  const int64_t distance = IntegerSqrt64(int64_t{Square(dx) + Square(dy)} << 24);
  const int64_t onArc = profile.centreY * radius -
                        OtherLeg(profile.radius * radius, distance - profile.centreX * radius);
  const auto source = static_cast<int32_t>(std::min(onArc, distance));
  if (dy == 0) return {source, 0};
  if (dx == 0) return {0, source};
  const auto ratio = static_cast<int32_t>(int64_t{source} * kOneQ12 / distance);
  return {dx * ratio, dy * ratio};
}

// One quarter of the disc; the others mirror it.
void FillOffsets(PlaneView<Point> offsets, int radius, const MagnifyProfile& profile) {
  for (int dy = 0; dy < radius; ++dy) {
    // The profile is the same on both sides of the diagonal.
    for (int dx = HalfWidth(radius, dy); dx >= std::max(dy, 1); --dx) {
      const Point offset = SourceOffset(dx, dy, radius, profile);
      offsets.at(dx, dy) = offset;
      offsets.at(dy, dx) = {offset.y, offset.x};
    }
  }
}

// Calls visit(pixel, source) for the pixels that move, with `source` in Q12 from the corner of the
// disc's square. Rows come from the rim inward and columns from left to right, which decides whose
// value a shared chroma sample keeps.
template <typename Visit>
void WalkDisc(const Disc& disc, PlaneView<const Point> offsets, Visit visit) {
  const int middle = disc.radius * kOneQ12;
  const auto walkRow = [&](int dy) {
    const int halfWidth = HalfWidth(disc.radius, dy);
    for (int dx = -halfWidth; dx <= halfWidth; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const Point offset = offsets.at(std::abs(dx), std::abs(dy));
      visit(disc.centre + Point{dx, dy}, Point{middle + (dx < 0 ? -offset.x : offset.x),
                                               middle + (dy < 0 ? -offset.y : offset.y)});
    }
  };
  for (int dy = disc.radius - 1; dy > 0; --dy) {
    walkRow(-dy);
    walkRow(dy);
  }
  walkRow(0);
}

// Between the samples at `corner` and those right of and below it, by the eighths of `fraction`.
uint8_t SampleBilinear(ConstGrayView patch, Point corner, Point fraction) {
  const auto mix = [](int from, int to, int positionQ12) {
    return from + RoundShift<3>((to - from) * ((positionQ12 >> 9) & 7));
  };
  const uint8_t* above = &patch.at(corner.x, corner.y);
  const uint8_t* below = above + patch.stride;
  return mix(mix(above[0], above[1], fraction.x), mix(below[0], below[1], fraction.x), fraction.y);
}

// The disc's square of the channel, and a column and row more that only ever get weight 0.
void CopySquare(const Channel& channel, const Disc& disc, GrayView patch) {
  const int left = (disc.centre.x - disc.radius) >> channel.shiftX;
  const int top = (disc.centre.y - disc.radius) >> channel.shiftY;
  for (int y = 0; y < ((2 * disc.radius) >> channel.shiftY) + 2; ++y) {
    const int row = std::min(top + y, channel.height - 1);
    for (int x = 0; x < ((2 * disc.radius) >> channel.shiftX) + 2; ++x) {
      patch.at(x, y) = channel.at(std::min(left + x, channel.width - 1), row);
    }
  }
}

void MagnifyComponent(const EngineImage& image, Component component, const Disc& disc,
                      PlaneView<const Point> offsets, GrayView patch) {
  const Channel channel = ChannelOf(image, component);
  CopySquare(channel, disc, patch);

  // In a packed image U follows the even pixel of its pair, and V the odd one.
  const bool paired = IsPacked422(image.format) && component != Component::kY;
  const int parity = component == Component::kV;
  // Chroma that is interleaved, with luma or with itself, is mixed by the fractions of the luma.
  const bool interleaved = channel.step > 1;
  WalkDisc(disc, offsets, [=](Point pixel, Point source) {
    if (paired && (pixel.x & 1) != parity) return;
    const Point inPatch = {source.x >> channel.shiftX, source.y >> channel.shiftY};
    channel.ofPixel(pixel.x, pixel.y) =
        SampleBilinear(patch, {inPatch.x >> 12, inPatch.y >> 12}, interleaved ? source : inPatch);
  });
}

}  // namespace

Status CheckEyeDiscInImage(const IrisCircle& iris, Size image, int level) {
  const auto [centre, radius] = DiscOf(iris, level);
  const bool inside = iris.radius >= 0 && centre.x >= radius && centre.y >= radius &&
                      centre.x < image.width - radius && centre.y < image.height - radius;
  return inside ? Status::kOk : Status::kFailed;
}

Status MagnifyEye(Heap& heap, const EngineImage& image, const IrisCircle& iris, int level) {
  const Disc disc = DiscOf(iris, level);
  if (disc.radius == 0) return image.format == FORMAT_NV12 ? Status::kBadArgument : Status::kOk;

  const auto offsets = Plane<Point>::Allocate(heap, {disc.radius + 1, disc.radius + 1});
  const auto patch = GrayImage::Allocate(heap, {2 * disc.radius + 2, 2 * disc.radius + 2});
  if (!offsets || !patch) return Status::kOutOfMemory;

  FillOffsets(offsets, disc.radius, kMagnifyCoefficientTable[(level - 1) / kLevelsPerProfile]);
  for (const Component component : {Component::kY, Component::kU, Component::kV}) {
    MagnifyComponent(image, component, disc, offsets, patch);
  }
  return Status::kOk;
}

}  // namespace mirel
