// Patches cut out of the working image at a face's angle, and classification on them.
#include "base/trig.h"
#include "detector/cascade/integral_image.h"
#include "detector/statistics.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {
namespace {

constexpr uint8_t kOutsideGrey = 128;

// floor(a * b / 1024).
constexpr int64_t ProductQ10(int64_t a, int64_t b) { return (a * b) >> 10; }

bool IsNearestAngle(int32_t angle) {
  return angle == 0 || angle == 90 || angle == 180 || angle == -90;
}

}  // namespace

void ResampleRotatedPatch(const WorkingImage& source, WorkingImage& target, int32_t angle,
                          int32_t x0, int32_t y0, int32_t cx, int32_t cy, uint32_t step) {
  const int64_t c = CosineDegrees(angle) >> 6;
  const int64_t s = SineDegrees(angle) >> 6;
  const auto width = int64_t{source.width};
  const auto height = int64_t{source.height};
  const uint8_t* luma = source.luma();
  const bool nearest = step == 1024 && IsNearestAngle(angle);
  for (uint32_t j = 0; j < target.height; ++j) {
    uint8_t* out = target.data + size_t(j) * target.width;
    const int64_t dy = int64_t{y0} * 1024 + int64_t{j} * step - int64_t{cy} * 1024;
    for (uint32_t i = 0; i < target.width; ++i) {
      const int64_t dx = int64_t{x0} * 1024 + int64_t{i} * step - int64_t{cx} * 1024;
      const int64_t sx = int64_t{cx} * 1024 + ProductQ10(dx, c) - ProductQ10(dy, s);
      const int64_t sy = int64_t{cy} * 1024 + ProductQ10(dy, c) + ProductQ10(dx, s);
      const int64_t px = sx >> 10;
      const int64_t py = sy >> 10;
      if (nearest) {
        out[i] =
            px >= 0 && px < width && py >= 0 && py < height ? luma[py * width + px] : kOutsideGrey;
        continue;
      }
      if (px < 1 || px + 1 >= width || py < 1 || py + 1 >= height) {
        out[i] = kOutsideGrey;
        continue;
      }
      const int64_t fx = sx - 1024 * px;
      const int64_t fy = sy - 1024 * py;
      const int64_t p = (fx * fy) >> 10;
      const uint8_t* a = luma + py * width + px;
      const uint8_t* below = a + width;
      out[i] = static_cast<uint8_t>(
          (a[0] * (1024 - fx - fy + p) + a[1] * (fx - p) + below[0] * (fy - p) + below[1] * p) >>
          10);
    }
  }
}

Status AllocatePatch(Heap& heap, uint32_t width, uint32_t height, Patch& patch) {
  patch = {};
  const int64_t pixels = int64_t{width} * height;
  patch.pixels = HeapArray<uint8_t>::Allocate(heap, pixels);
  patch.sums = HeapArray<uint32_t>::Allocate(heap, pixels);
  patch.squareSums = HeapArray<uint32_t>::Allocate(heap, pixels);
  if (pixels == 0 || !patch.pixels || !patch.sums || !patch.squareSums) {
    patch = {};
    return Status::kOutOfMemory;
  }
  patch.image = {width, height, patch.pixels.data(), patch.pixels.data()};
  patch.sum = {width, height, patch.sums.data()};
  patch.squares = {width, height, patch.squareSums.data()};
  return Status::kOk;
}

BorrowedWindow BorrowedWindow::Save(const FaceDetectorObject& detector) {
  return {detector.window,
          detector.frame.scan.working,
          detector.frame.scan.integral,
          detector.frame.scan.squared,
          detector.frame.scan.scanRegion,
          detector.acceptanceThreshold,
          detector.frame.statistics->colourFlag,
          detector.modeWord};
}

void BorrowedWindow::Restore(FaceDetectorObject& detector) const {
  detector.window = window;
  detector.frame.scan.working = working;
  detector.frame.scan.integral = integral;
  detector.frame.scan.squared = squared;
  detector.frame.scan.scanRegion = scanRegion;
  detector.acceptanceThreshold = acceptanceThreshold;
  detector.frame.statistics->colourFlag = colourFlag;
  detector.modeWord = modeWord;
}

void UsePatch(FaceDetectorObject& detector, Patch& patch, const Rect& region) {
  detector.frame.scan.working = &patch.image;
  detector.frame.scan.integral = &patch.sum;
  detector.frame.scan.squared = &patch.squares;
  detector.frame.scan.scanRegion = region;
  WindowState& window = detector.window;
  window.sum = &patch.sum;
  window.squares = &patch.squares;
  window.scanRegion = region;
  BuildPatchIntegralImages(patch.image.width, patch.image.data, patch.sum.width, patch.sum.data,
                           patch.squares.data, detector.frame.squaredSumShift,
                           ToneCurveFor(detector.frame.statistics->toneCurve), region);
}

}  // namespace mirel::detector
