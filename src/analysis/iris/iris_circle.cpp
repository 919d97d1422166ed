#include "analysis/iris/iris_circle.h"

#include <array>
#include <cstdlib>

#include "analysis/iris/eye_patch.h"
#include "analysis/profile.h"

namespace mirel {
namespace {

constexpr int kSeedRows = 6;
constexpr int kSeedRowsAboveIrisLine = 3;
constexpr int kSeedRowSpacing = 5;
constexpr int kSeedReach = 5;
constexpr int kTrackReach = 4;

// A point on one side of the iris. The response falls into the left side and rises out of the
// right one.
struct Seed {
  Point position;
  int response;
};

struct Seeds {
  Seed left{{}, INT32_MAX};
  Seed right{{}, INT32_MIN};
};

// The strongest edges in the outer fifths of the span between the two whites, on a few rows from
// just above the iris line downward.
Seeds FindSeeds(ConstGrayView eye, int irisLine, const EyeColumns& columns) {
  const int count = columns.rightSclera + 1 - columns.leftSclera;
  std::array<int32_t, kEyePatchWidth> storage;
  const std::span responses(storage.data(), count);

  const int lowestRow = 9 * eye.height / 10;
  const int firstRow = std::clamp(irisLine - kSeedRowsAboveIrisLine, 0, lowestRow);
  const int lastRow = std::min(firstRow + (kSeedRows - 1) * kSeedRowSpacing, lowestRow);
  Seeds seeds;
  for (int y = firstRow; y <= lastRow; y += kSeedRowSpacing) {
    EdgeProfile(eye.span(y), columns.leftSclera, kSeedReach, responses);
    const int fall = FirstSmallest(responses, 0, count / 5);
    const int rise = FirstLargest(responses, 4 * count / 5, count);
    if (responses[fall] < seeds.left.response) {
      seeds.left = {{columns.leftSclera + fall, y}, responses[fall]};
    }
    if (responses[rise] > seeds.right.response) {
      seeds.right = {{columns.leftSclera + rise, y}, responses[rise]};
    }
  }
  return seeds;
}

enum class Side { kLeft, kRight };

// Collects the points of both sides.
class BoundaryTracker {
 public:
  // `storage` holds two points for each row of `eye`.
  BoundaryTracker(ConstGrayView eye, std::span<Point> storage) : eye_(eye), storage_(storage) {}

  // False when the side runs off the patch.
  bool Track(Side side, const Seed& seed) {
    storage_[count_++] = seed.position;
    if (!Follow(side, seed, -1)) return false;
    topRow_ = std::min(topRow_, storage_[count_ - 1].y);
    if (!Follow(side, seed, +1)) return false;
    // The point at which the edge faded downward is on the lid rather than the iris.
    bottomRow_ = std::max(bottomRow_, storage_[--count_].y);
    return true;
  }

  std::span<const Point> points() const { return storage_.first(count_); }
  int topRow() const { return topRow_; }
  int bottomRow() const { return bottomRow_; }

 private:
  // Moves at most one column a row, until the edge has only a quarter of the seed's strength.
  bool Follow(Side side, const Seed& seed, int rowStep) {
    const int faded = seed.response >> 2;
    int x = seed.position.x;
    for (int y = seed.position.y + rowStep; y >= 0 && y < eye_.height; y += rowStep) {
      if (x < 1 || x + 2 > eye_.width) return false;
      std::array<int32_t, 3> responses;
      EdgeProfile(eye_.span(y), x - 1, kTrackReach, responses);
      const int best =
          side == Side::kLeft ? FirstSmallest(responses, 0, 3) : FirstLargest(responses, 0, 3);
      x += best - 1;
      storage_[count_++] = {x, y};
      if (side == Side::kLeft ? responses[best] >= faded : responses[best] <= faded) break;
    }
    return true;
  }

  ConstGrayView eye_;
  std::span<Point> storage_;
  int count_ = 0;
  int topRow_ = INT32_MAX;
  int bottomRow_ = 0;
};

// The sums of the normal equations of x^2 + y^2 = 2 cx x + 2 cy y + c for one coordinate: its
// deviation from the mean, in Q7, times x, y and half of x^2 + y^2.
struct Moments {
  int64_t x = 0;
  int64_t y = 0;
  int64_t halfSquares = 0;
};

Moments MomentsOf(std::span<const Point> points, int32_t Point::*coordinate) {
  int sum = 0;
  for (const Point& point : points) sum += point.*coordinate;
  const int meanQ7 = 128 * sum / static_cast<int>(points.size());

  Moments moments;
  int64_t squares = 0;
  for (const Point& point : points) {
    const int64_t deviation = 128 * (point.*coordinate) - meanQ7;
    moments.x += deviation * point.x;
    moments.y += deviation * point.y;
    squares += deviation * (Square(point.x) + Square(point.y));
  }
  moments.halfSquares = squares >> 1;
  return moments;
}

// a d - b c, where 64 bits hold it.
std::optional<int64_t> Determinant(int64_t a, int64_t b, int64_t c, int64_t d) {
  int64_t falling;
  int64_t rising;
  int64_t difference;
  if (__builtin_mul_overflow(a, d, &falling) || __builtin_mul_overflow(b, c, &rising) ||
      __builtin_sub_overflow(falling, rising, &difference) || difference == INT64_MIN) {
    return std::nullopt;
  }
  return difference;
}

// By Cramer's rule.
std::optional<Point> SolveCentre(const Moments& u, const Moments& v) {
  constexpr int kFarthestCentre = 1 << 15;
  const auto divisor = Determinant(u.x, u.y, v.x, v.y);
  const auto forX = Determinant(u.halfSquares, u.y, v.halfSquares, v.y);
  const auto forY = Determinant(u.x, u.halfSquares, v.x, v.halfSquares);
  if (!divisor || !forX || !forY || *divisor == 0) return std::nullopt;
  const int64_t x = *forX / *divisor;
  const int64_t y = *forY / *divisor;
  if (std::max(std::abs(x), std::abs(y)) > kFarthestCentre) return std::nullopt;
  return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

}  // namespace

void EdgeProfile(std::span<const uint8_t> row, int start, int reach, std::span<int32_t> responses) {
  const auto pixel = [&](int x) -> int {
    return row[std::clamp(x, 0, static_cast<int>(row.size()) - 1)];
  };
  int sum = 0;
  for (int offset = 1; offset <= reach; ++offset) {
    sum += pixel(start + offset) - pixel(start - offset);
  }
  int x = start;
  for (int32_t& response : responses) {
    response = sum;
    sum += pixel(x + reach + 1) - pixel(x + 1) - pixel(x) + pixel(x - reach);
    ++x;
  }
}

std::optional<Circle> FitCircle(std::span<const Point> points) {
  if (points.size() < 3) return std::nullopt;
  const auto centre = SolveCentre(MomentsOf(points, &Point::x), MomentsOf(points, &Point::y));
  if (!centre) return std::nullopt;

  uint64_t squares = 0;
  for (const Point& point : points) {
    squares += Square<int64_t>(point.x - centre->x) + Square<int64_t>(point.y - centre->y);
  }
  return Circle{*centre, static_cast<int>(IntegerSqrt64(squares / points.size()))};
}

Status TraceIrisCircle(Heap& heap, ConstGrayView eye, int irisLine, const EyeColumns& columns,
                       Circle& circle) {
  circle = {};
  const Seeds seeds = FindSeeds(eye, irisLine, columns);
  if (seeds.left.position.y == 0 || seeds.right.position.y == 0) return Status::kOk;

  const auto storage = HeapArray<Point>::Allocate(heap, 2 * eye.height);
  if (!storage) return Status::kOutOfMemory;
  BoundaryTracker tracker(eye, storage.span());
  if (!tracker.Track(Side::kLeft, seeds.left) || !tracker.Track(Side::kRight, seeds.right)) {
    return Status::kNotApplicable;
  }

  if (const auto fitted = FitCircle(tracker.points())) {
    circle.centre = {std::clamp(fitted->centre.x, 0, eye.width),
                     std::clamp(fitted->centre.y, tracker.topRow(), tracker.bottomRow())};
    circle.radius = fitted->radius;
  }
  return Status::kOk;
}

}  // namespace mirel
