#include "bench/bench.h"
#include "engine/engine.h"
#include "support/test_heap.h"

namespace mirel::bench {
namespace {

// ZelAnalyzeFaces afresh each time, on a 12-megapixel portrait whose face is given as detection
// gives it: a box, two eyes and a mouth. The argument is the format.
void AnalyzeFacesRequest(benchmark::State& state) {
  const auto format = static_cast<ImageFormat>(state.range(0));
  const support::LabelledPicture source = support::BenchmarkPortrait(12);
  support::TestHeap heap(std::nullopt);
  Engine* engine = nullptr;
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) std::abort();
  support::Frame frame(source.picture, format);
  EngineFace* face = HeapArray<EngineFace>::Zeroed(heap, 1).release();
  *face = DetectedFace(source.faces[0], 1, frame.width(), frame.height());

  Beautifier& beautifier = *static_cast<EngineObject*>(engine)->beautifier;
  heap.ResetPeak();
  for (auto _ : state) {
    state.PauseTiming();
    beautifier.faceRecords = {};
    state.ResumeTiming();
    if (ZelAnalyzeFaces(engine, frame.image(), face, 1) != STATUS_OK) {
      state.SkipWithError("not analysed");
    }
  }
  if ((face->faceFeatures & FEATURE_EYES_ENLARGEMENT) == 0) state.SkipWithError("no irises");
  state.counters["peak_MB"] = heap.peakBytes() / 1e6;
  ZelDestroyFaceSet(engine, face, 1);
  ZelDestroy(engine);
}
BENCHMARK(AnalyzeFacesRequest)
    ->Arg(FORMAT_YUYV)
    ->Arg(FORMAT_NV21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace mirel::bench
