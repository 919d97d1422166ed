#include <memory>
#include <vector>

#include "bench/bench.h"
#include "landmarks/area_average.h"
#include "landmarks/landmarks.h"

namespace mirel::bench {
namespace {

using landmarks::LandmarkFaceRecord;

enum Start { kEyesAndMouth, kEyes, kBox };

// One studio face in the grey copy of at most 1280 pixels that the engine makes; the first
// argument is its side there, the second what it is given by, the third its roll in degrees.
void DetectLandmarksOfOneFace(benchmark::State& state) {
  const support::LabelledPicture studio = support::LoadStudio("042-smiling");
  const support::LabelledFace& label = studio.faces[0];
  const support::Similarity map = {
      label.centre, {640, 480}, state.range(0) / label.side, static_cast<double>(state.range(2))};
  const support::Frame gray(Warp(studio.picture, map, 1280, 960), FORMAT_GRAY8);
  const EngineFace detected = DetectedFace(label.Transformed(map), 1, 1280, 960);
  LandmarkFaceRecord record = {.box = detected.rect, .roll = detected.angle, .id = 1};
  if (state.range(1) != kBox) {
    record.firstEye = detected.leftEye;
    record.secondEye = detected.rightEye;
  }
  if (state.range(1) == kEyesAndMouth) record.mouth = detected.mouth;

  const landmarks::LandmarkCreateParams params = {};
  landmarks::LandmarkDetector* created = nullptr;
  if (IsError(
          landmarks::GetLandmarkEntryTable().createDetector(&DefaultHeap(), &params, &created))) {
    std::abort();
  }
  const std::unique_ptr<landmarks::LandmarkDetector, landmarks::LandmarkDetectorDeleter> detector(
      created);
  for (auto _ : state) {
    if (IsError(detector->ops->addFace(detector.get(), &record)) ||
        IsError(detector->ops->detectLandmarks(detector.get(), gray.image()))) {
      state.SkipWithError("no landmarks");
    }
  }
}
BENCHMARK(DetectLandmarksOfOneFace)
    ->Args({120, kEyesAndMouth, 0})
    ->Args({400, kEyesAndMouth, 0})
    ->Args({400, kEyesAndMouth, 40})
    ->Args({400, kEyes, 0})
    ->Args({400, kBox, 0})
    ->Unit(benchmark::kMillisecond);

// A square of the sample portrait at twice its size shrunk to a stage's patch, as the warp does for
// an upright face; the arguments are the square's side and the patch's.
void ShrinkFaceRegion(benchmark::State& state) {
  const support::Frame gray(support::Scale(support::LoadSamplePortrait(), 2), FORMAT_GRAY8);
  const ConstGrayView image = PlaneOf(*gray.image(), 0);
  const auto side = static_cast<int>(state.range(0));
  const ConstGrayView region =
      image.crop({(image.width - side) / 2, (image.height - side) / 2, side, side});
  const Size patch = {static_cast<int>(state.range(1)), static_cast<int>(state.range(1))};
  auto shrunk = GrayImage::Allocate(DefaultHeap(), patch);
  const std::vector<landmarks::ColumnSpan> spans(patch.height, {0, patch.width});
  for (auto _ : state) {
    if (IsError(landmarks::ShrinkByAveraging(DefaultHeap(), region, patch, Bounds(patch), spans,
                                             shrunk))) {
      state.SkipWithError("failed");
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ShrinkFaceRegion)->Args({800, 96})->Args({500, 320})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirel::bench
