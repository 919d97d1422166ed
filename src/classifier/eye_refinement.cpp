#include "classifier/eye_refinement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

#include "classifier/shift.h"
#include "image/image.h"

namespace mirel::classifier {
namespace {

constexpr int kMaxLevel = 5;

// The search window of one eye, in five sizes.
struct EyeWindow {
  int level;

  static EyeWindow ForFaceWidth(int width) {
    constexpr int kLevelFromWidth[kMaxLevel - 1] = {48, 80, 176, 272};
    const auto reached = std::ranges::upper_bound(kLevelFromWidth, width) - kLevelFromWidth;
    return {1 + static_cast<int>(reached)};
  }

  constexpr int side() const { return 3 * level + 2; }
  int blobSize() const { return level + 1; }

  // From the eye to the window's edges: the nearer ones lie above it and away from the nose.
  int nearReach() const { return level + 1; }
  int farReach() const { return 2 * level; }
};

// The square that reaches `before` pixels up and left of a pixel and `after` down and right.
struct Neighbourhood {
  int before;
  int after;

  int area() const { return Square(before + after + 1); }

  int SumAround(ConstGrayView image, int x, int y) const {
    int sum = 0;
    for (int row = y - before; row <= y + after; ++row) {
      sum = std::accumulate(&image.at(x - before, row), &image.at(x + after, row) + 1, sum);
    }
    return sum;
  }
};

// The lowest of equally dark cells wins, since what lies above an eye is its brow.
Point DarkestCell(ConstGrayView window) {
  Point darkest = {0, 0};
  int least = 255;
  for (int y = window.height - 1; y > 0; --y) {
    for (int x = 0; x < window.width; ++x) {
      if (window.at(x, y) >= least) continue;
      least = window.at(x, y);
      darkest = {x, y};
    }
  }
  return darkest;
}

// The middle of the run of nearly as dark cells through the darkest one, across and down.
Point DarkBlobCentre(ConstGrayView window, int maxExtent) {
  const Point darkest = DarkestCell(window);
  const int limit = window.at(darkest.x, darkest.y) + 1;
  const auto extent = [&](Point step) {
    int cells = 0;
    for (Point cell = darkest + step; cells < maxExtent; cell = cell + step, ++cells) {
      if (!Contains(window.bounds(), cell) || window.at(cell.x, cell.y) > limit) break;
    }
    return cells;
  };
  return darkest +
         Point{(extent({1, 0}) - extent({-1, 0})) / 2, (extent({0, 1}) - extent({0, -1})) / 2};
}

// The point `back` pixels against the eye line's direction from `eye`, and `up` pixels above it.
Point WindowOrigin(Point eye, Point eyeLine, int back, int up) {
  const int longer = std::max(std::abs(eyeLine.x), std::abs(eyeLine.y));
  const int64_t alongX = int64_t{eyeLine.x} * kOneQ16 / longer;
  const int64_t alongY = int64_t{eyeLine.y} * kOneQ16 / longer;
  return eye + Point{static_cast<int>(ShiftTowardZero(up * alongY - back * alongX, 16)),
                     static_cast<int>(ShiftTowardZero(-up * alongX - back * alongY, 16))};
}

Point FindPupil(ConstGrayView image, EyeWindow window, Point origin) {
  using Buffer = std::array<uint8_t, Square(EyeWindow{kMaxLevel}.side())>;
  const int side = window.side();
  Buffer pixelBuffer;
  Buffer meanBuffer;
  const GrayView pixels = {pixelBuffer.data(), side, side, side};
  const GrayView means = {meanBuffer.data(), side, side, side};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) pixels.at(x, y) = image.clamped(origin.x + x, origin.y + y);
  }
  RemoveSpecks(pixels, window.blobSize());
  RingMeanFilter(pixels, means, window.blobSize());
  return origin + DarkBlobCentre(means, window.blobSize() - 1);
}

bool IsWithinReach(Point eye) {
  constexpr int kReach = 2 * kMaxImageSide;
  return Contains(RectFromEdges(-kReach, -kReach, kReach, kReach), eye);
}

}  // namespace

std::optional<EyePair> RefineEyes(ConstGrayView image, int faceWidth, const EyePair& eyes) {
  if (!eyes.complete() || !IsWithinReach(eyes.left) || !IsWithinReach(eyes.right)) return {};
  const EyeWindow window = EyeWindow::ForFaceWidth(faceWidth);
  const auto refine = [&](Point eye, Point eyeLine, int back) {
    return FindPupil(image, window, WindowOrigin(eye, eyeLine, back, window.nearReach()));
  };

  if (eyes.left == eyes.right) return {};
  const Point left = refine(eyes.left, eyes.right - eyes.left, window.nearReach());
  if (left == eyes.right) return {};
  return EyePair{left, refine(eyes.right, eyes.right - left, window.farReach())};
}

void RemoveSpecks(GrayView image, int size) {
  constexpr int kSpeckContrast = 65;
  const Neighbourhood outer = {(size + 1) / 2, size / 2};
  const Neighbourhood hole = {outer.before / 2, outer.after / 2};
  for (int y = outer.before; y < image.height - outer.after; ++y) {
    for (int x = outer.before; x < image.width - outer.after; ++x) {
      const int ring = outer.SumAround(image, x, y) - hole.SumAround(image, x, y);
      const int mean = ring / (outer.area() - hole.area());
      if (image.at(x, y) - mean > kSpeckContrast) image.at(x, y) = static_cast<uint8_t>(mean);
    }
  }
}

void RingMeanFilter(ConstGrayView source, GrayView destination, int size) {
  const int radius = size / 2;
  const Neighbourhood square = {radius, radius};
  const int neighbours = std::max(square.area() - 1, 1);
  destination.fill(255);
  for (int y = radius; y < source.height - radius; ++y) {
    for (int x = radius; x < source.width - radius; ++x) {
      const int sum = square.SumAround(source, x, y) - source.at(x, y);
      destination.at(x, y) = static_cast<uint8_t>(sum / neighbours);
    }
  }
}

}  // namespace mirel::classifier
