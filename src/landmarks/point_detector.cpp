#include "landmarks/point_detector.h"

#include <algorithm>
#include <array>

namespace mirel::landmarks {
namespace {

// A column for each detector.
struct WindowTable {
  uint8_t left[kAllDetectors.count];
  uint8_t top[kAllDetectors.count];
  uint8_t width[kAllDetectors.count];
  uint8_t height[kAllDetectors.count];
};

constexpr WindowTable kWindows128 = {
    {2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4},
};
constexpr WindowTable kWindows192 = {
    {4, 9, 6, 4, 4, 7, 8, 4, 4, 4, 2, 2, 2, 2, 4, 4, 9, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6},
    {2, 2, 2, 2, 6, 8, 8, 4, 4, 4, 2, 2, 2, 2, 4, 4, 6, 6, 6, 6, 6, 6, 6, 4, 4, 4, 4, 4},
    {9, 9, 9, 9, 9, 9, 9, 9, 8, 8, 8, 6, 6, 6, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 8, 9, 9},
    {8, 8, 8, 8, 9, 9, 9, 9, 7, 7, 8, 8, 8, 8, 7, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
};
constexpr WindowTable kWindows320 = {
    {2, 5, 5, 3, 2, 4, 4, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2},
    {2, 4, 2, 3, 4, 2, 4, 2, 4, 4, 2, 2, 2, 2, 4, 6, 4, 4, 4, 6, 4, 4, 3, 4, 4, 3, 4, 4},
    {8, 8, 8, 8, 6, 6, 6, 9, 6, 6, 5, 5, 5, 5, 6, 6, 8, 6, 5, 4, 5, 6, 6, 4, 4, 4, 4, 4},
    {7, 7, 7, 6, 9, 6, 6, 9, 6, 6, 6, 6, 6, 6, 6, 6, 8, 6, 6, 5, 6, 6, 8, 8, 9, 9, 9, 8},
};

constexpr int kLargestWindow = 9;
constexpr int32_t kLowestScore = -1000000;

// Scores the template at each of `corners`, which lie inside the integral image. Features that
// reach its last row or column do not count.
void ScoreTemplate(IntegralView integral, const PointDetector& detector, const Rect& corners,
                   PlaneView<int32_t> scores) {
  scores.fill(detector.bias);
  for (const PointFeature& feature : detector.features) {
    if (feature.weight == 0) continue;
    const int columns =
        std::min(corners.width, integral.width - 1 - feature.x - feature.width - corners.x);
    const int rows =
        std::min(corners.height, integral.height - 1 - feature.y - feature.height - corners.y);
    for (int y = 0; y < rows; ++y) {
      const uint32_t* corner = &integral.at(corners.x, corners.y + y);
      for (int x = 0; x < columns; ++x) {
        scores.at(x, y) += TestRectFeature(corner + x, integral.stride, feature) * feature.weight;
      }
    }
  }
}

}  // namespace

Rect DetectorWindow(int patchSide, int detector) {
  const WindowTable& table = patchSide == 128   ? kWindows128
                             : patchSide == 192 ? kWindows192
                                                : kWindows320;
  return {1 - table.left[detector], 1 - table.top[detector], table.width[detector],
          table.height[detector]};
}

void BuildIntegralImage(ConstGrayView pixels, PlaneView<uint32_t> integral) {
  for (int y = 0; y < pixels.height; ++y) {
    const uint8_t* source = pixels.row(y);
    uint32_t* row = integral.row(y);
    uint32_t sum = 0;
    for (int x = 0; x < pixels.width; ++x) row[x] = sum += source[x];
    if (y == 0) continue;
    const uint32_t* above = integral.row(y - 1);
    for (int x = 0; x < pixels.width; ++x) row[x] += above[x];
  }
}

Point ScanPointDetector(IntegralView integral, Point point, const PointDetector& detector,
                        const Rect& window) {
  const Point pixel = RoundToPixel(point);
  const Rect wanted = mirel::Translate(window, pixel - Point{kTemplateReach, kTemplateReach});
  const Rect corners = Intersect(wanted, integral.bounds());
  if (IsEmpty(corners)) return point;

  std::array<int32_t, kLargestWindow * kLargestWindow> cells;
  const PlaneView<int32_t> scores = {cells.data(), corners.width, corners.height, corners.width};
  ScoreTemplate(integral, detector, corners, scores);

  // The first of the lowest scores, and the last of the highest.
  const auto [lowest, highest] = std::minmax_element(cells.data(), cells.data() + Area(corners));
  if (*highest < kLowestScore) return point;
  const int best = static_cast<int>(highest - cells.data());
  const int radius = window.width <= 5 ? 1 : 2;
  const Rect near =
      Intersect({best % corners.width - radius, best / corners.width - 1, 2 * radius + 1, 3},
                scores.bounds());

  int64_t total = 0;
  int64_t momentX = 0;
  int64_t momentY = 0;
  for (int y = near.y; y < Bottom(near); ++y) {
    for (int x = near.x; x < Right(near); ++x) {
      const int64_t weight = scores.at(x, y) - *lowest;
      total += weight;
      momentX += weight * x;
      momentY += weight * y;
    }
  }
  if (total == 0) return point;

  // To 1/32 pixel. A coordinate whose centre falls exactly on its nearest pixel keeps its fraction.
  const auto settle = [&](int32_t old, int nearest, int firstCorner, int64_t moment) {
    const auto centre =
        static_cast<int32_t>((firstCorner + kTemplateReach) * kOneQ10 + moment * 32 / total * 32);
    return centre == nearest * kOneQ10 ? old : centre;
  };
  return {settle(point.x, pixel.x, corners.x, momentX),
          settle(point.y, pixel.y, corners.y, momentY)};
}

Status RefinePointsByDetectors(Heap& heap, ConstGrayView patch,
                               std::span<const PointDetector> detectors, PointGroup chosen,
                               Shape& shape) {
  const auto integral = Plane<uint32_t>::Allocate(heap, patch.size());
  if (!integral) return Status::kOutOfMemory;
  BuildIntegralImage(patch, integral);
  for (int i = chosen.first; i < chosen.first + chosen.count; ++i) {
    Point& point = shape[kDetectedPoints[i]];
    point = ScanPointDetector(integral, point, detectors[i], DetectorWindow(patch.width, i));
  }
  return Status::kOk;
}

}  // namespace mirel::landmarks
