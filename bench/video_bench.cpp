// The detector on 320 x 240 frames: one still detection, and one frame of video mode that tracks
// a moving face, both with the same angles and views.
#include <cmath>

#include "bench/bench.h"
#include "support/test_heap.h"
#include "tests/detector/video/sequence.h"

namespace mirel::bench {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 40;
constexpr int16_t kAngles[] = {0, 90, -90, 45, -45, DETECTOR_ANGLE_LIST_END};

// A face drifting, zooming and turning over scenery, made once.
const std::vector<test::DetectorPicture>& Sequence() {
  static const std::vector<test::DetectorPicture> frames = [] {
    std::vector<test::DetectorPicture> made;
    const std::vector<test::Actor> actors = test::Actors(1);
    if (actors.empty()) return made;
    const support::Picture backdrop = test::Backdrop(3, kWidth, kHeight);
    for (int n = 0; n < kFrames; ++n) {
      const double t = n / double(kFrames);
      const test::Placement at = {
          {120 + 80 * t, 120 + 15 * std::sin(6 * t)}, 70 + 15 * t, 8 * std::sin(5 * t)};
      made.emplace_back(test::Compose(backdrop, actors, {at}));
    }
    return made;
  }();
  return frames;
}

FaceDetector* Create(Heap& heap, uint32_t flags) {
  FaceDetectorParams params = test::VideoParams();
  params.flags = (params.flags & ~uint32_t{DETECTOR_FLAG_VIDEO}) | flags;
  params.angles = kAngles;
  FaceDetector* detector = nullptr;
  if (HyDetectorCreate(&heap, &params, &detector) != STATUS_OK) std::abort();
  return detector;
}

void Run(benchmark::State& state, uint32_t flags) {
  const std::vector<test::DetectorPicture>& frames = Sequence();
  if (frames.empty()) {
    state.SkipWithError("the labelled photographs are missing");
    return;
  }
  support::TestHeap heap(std::nullopt);
  FaceDetector* detector = Create(heap, flags);
  // Video mode starts tracking before it is timed.
  size_t n = 0;
  if ((flags & DETECTOR_FLAG_VIDEO) != 0) {
    for (; n < 15; ++n) detector->ops->detect(detector, frames[n].image(), nullptr, nullptr);
  }
  int found = 0;
  int64_t frameCount = 0;
  for (auto _ : state) {
    const int32_t status =
        detector->ops->detect(detector, frames[n % frames.size()].image(), nullptr, nullptr);
    found += status == STATUS_OK ? 1 : 0;
    ++frameCount;
    ++n;
  }
  state.counters["found"] =
      benchmark::Counter(double(found) / double(std::max<int64_t>(frameCount, 1)));
  detector->ops->destroy(detector);
}

// Every angle and view over the whole frame.
void StillDetection(benchmark::State& state) { Run(state, 0); }
BENCHMARK(StillDetection)->Unit(benchmark::kMillisecond)->UseRealTime();

// Re-detection of the tracked face and a fifth of the full scan.
void TrackedFrame(benchmark::State& state) { Run(state, DETECTOR_FLAG_VIDEO); }
BENCHMARK(TrackedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirel::bench
