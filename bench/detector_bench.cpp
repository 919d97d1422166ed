// Face detection on the 12 MP subject at the detector's speeds, set up as the engine sets it up and
// on the same reduced copy, as an app that calls the detector itself would run it.
#include "bench/bench.h"
#include "engine/analysis_copy.h"
#include "engine/face_detection.h"

namespace mirel::bench {
namespace {

void DetectorSpeed(benchmark::State& state) {
  const support::Frame frame = Subject().original();
  FaceDetectorParams params = EngineDetectorParams();
  params.speed = static_cast<int32_t>(state.range(0));
  int found = 0;
  for (auto _ : state) {
    Heap& heap = DefaultHeap();
    Image copy;
    FaceDetector* created = nullptr;
    const bool ready = MakeAnalysisCopy(heap, *frame.image(), kDetectorSide, copy) == Status::kOk &&
                       HyDetectorCreate(&heap, &params, &created) == STATUS_OK;
    const DetectorPtr detector(created);
    if (!ready || RunOnCopy(*detector, copy, 0) != Status::kOk) {
      state.SkipWithError("the detection failed");
      return;
    }
    for (DetectorFace* face = detector->ops->nextFace(detector.get(), nullptr); face != nullptr;
         face = detector->ops->nextFace(detector.get(), face)) {
      ++found;
    }
  }
  state.counters["faces"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(DetectorSpeed)
    ->Name("Detector/Speed")
    ->Arg(0)
    ->Arg(40)
    ->Arg(60)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace mirel::bench
