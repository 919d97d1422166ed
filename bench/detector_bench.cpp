#include "bench/bench.h"
#include "support/test_heap.h"

namespace mirel::bench {
namespace {

// ZelDetectFaces on a 12-megapixel YUYV portrait: the reduction to 320 pixels, the detector's
// scan of every angle and view, the eye search and the scaling back. It runs on one thread.
void DetectFacesRequest(benchmark::State& state) {
  const support::LabelledPicture source = support::BenchmarkPortrait(12);
  support::TestHeap heap(std::nullopt);
  Engine* engine = nullptr;
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) std::abort();
  const support::Frame frame(source.picture, FORMAT_YUYV);
  int32_t found = 0;
  heap.ResetPeak();
  for (auto _ : state) {
    EngineFace* faces = nullptr;
    int32_t count = 0;
    const int32_t status = ZelDetectFaces(engine, frame.image(), &faces, &count);
    if (status != STATUS_OK && status != STATUS_NOT_APPLICABLE) state.SkipWithError("failed");
    found = count;
    ZelDestroyFaceSet(engine, faces, count);
  }
  state.counters["faces"] = found;
  state.counters["peak_MB"] = heap.peakBytes() / 1e6;
  ZelDestroy(engine);
}
BENCHMARK(DetectFacesRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirel::bench
