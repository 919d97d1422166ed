// Boosted detectors, which sharpen single points of the eyes, brows and lips.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "image/plane.h"
#include "landmarks/model.h"
#include "landmarks/shape.h"

namespace mirel::landmarks {

// The point of each detector of a stage.
inline constexpr uint8_t kDetectedPoints[] = {12, 15, 18, 21, 0,  3,  6,  9,  13, 14,
                                              16, 17, 19, 20, 22, 23, 32, 33, 34, 35,
                                              36, 37, 38, 39, 40, 41, 42, 43};

// Runs of kDetectedPoints: set A and set B.
inline constexpr PointGroup kEyeDetectors = {0, 16};
inline constexpr PointGroup kLipDetectors = {16, 12};
inline constexpr PointGroup kAllDetectors = {0, 28};

// The point that a template stands for lies this far right of and below its corner.
inline constexpr int kTemplateReach = 5;

// The positions that a detector tries, as offsets from its point's nearest pixel.
// For a patch of 128, 192 or 320 pixels.
Rect DetectorWindow(int patchSide, int detector);

// Each value is the sum of the pixels up to and including its own column and row.
using IntegralView = PlaneView<const uint32_t>;
void BuildIntegralImage(ConstGrayView pixels, PlaneView<uint32_t> integral);

struct FeatureResponse {
  int32_t sum;       // Of the whole rectangle; 0 for an unknown type.
  int32_t contrast;  // Its bright parts less its dark ones.
};

// `corner` is the integral image's entry at the template's corner.
inline FeatureResponse MeasureRectFeature(const uint32_t* corner, ptrdiff_t stride,
                                          const PointFeature& feature) {
  const uint32_t* origin = corner + feature.y * stride + feature.x;
  const auto block = [&](int left, int top, int right, int bottom) {
    return static_cast<int32_t>(origin[bottom * stride + right] - origin[top * stride + right] -
                                origin[bottom * stride + left] + origin[top * stride + left]);
  };
  const int w = feature.width;
  const int h = feature.height;
  const int halfW = (w + 1) / 2;
  const int halfH = (h + 1) / 2;
  const int32_t sum = block(0, 0, w, h);
  switch (feature.type) {
    case PointFeature::kLeftRight: return {sum, block(halfW, 0, w, h) - block(0, 0, w - halfW, h)};
    case PointFeature::kUpperLower: return {sum, block(0, halfH, w, h) - block(0, 0, w, h - halfH)};
    case PointFeature::kChequer:
      return {sum, block(halfW, 0, w, halfH) + block(0, halfH, halfW, h) -
                       block(w - halfW, h - halfH, w, h) - block(0, 0, w - halfW, h - halfH)};
    case PointFeature::kThirds: return {sum, sum - 3 * block(w / 3, 0, 2 * w / 3, h)};
    default: return {0, 0};
  }
}

// Whether contrast / sum reaches the threshold. A black rectangle never does.
inline bool TestRectFeature(const uint32_t* corner, ptrdiff_t stride, const PointFeature& feature) {
  const auto [sum, contrast] = MeasureRectFeature(corner, stride, feature);
  const int32_t share = WrappingAdd(feature.threshold, feature.threshold >= 0);
  return sum != 0 && WrappingMultiply(sum, share) <= WrappingMultiply(contrast, 1 << 15);
}

// The score-weighted centre of the positions round the best one of the window; `point` itself
// when all score alike.
Point ScanPointDetector(IntegralView integral, Point point, const PointDetector& detector,
                        const Rect& window);

// Runs the chosen ones of a stage's detectors on their points.
Status RefinePointsByDetectors(Heap& heap, ConstGrayView patch,
                               std::span<const PointDetector> detectors, PointGroup chosen,
                               Shape& shape);

}  // namespace mirel::landmarks
