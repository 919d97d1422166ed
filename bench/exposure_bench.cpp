/*
 * Times the two exposure calls on the shared 12-megapixel subject, whose faces are already
 * detected and analysed. Both take the engine from Subject and the frame from Measure at the same
 * default size, so the reported peak belongs to the engine that did the work.
 */
#include "bench/bench.h"

namespace mirel::bench {
namespace {

// On 12 megapixels, at full strength.
void Preprocess(benchmark::State& state) {
  const support::Portrait& subject = Subject();
  const PreprocessConfig config = {255, 255};
  Measure(state, [&](support::Frame& frame) {
    return FromCode(ZelPreprocess(subject.engine(), frame.image(), subject.faces().data(),
                                  std::ssize(subject.faces()), &config));
  });
}
BENCHMARK(Preprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

void ComputeGrades(benchmark::State& state) {
  const support::Portrait& subject = Subject();
  Measure(state, [&](support::Frame& frame) {
    // The grades are dropped, as only time and memory count here.
    int32_t exposure = 0;
    int32_t whiteBalance = 0;
    return FromCode(
        ZelComputeExposureAndWBGrades(subject.engine(), frame.image(), subject.faces().data(),
                                      std::ssize(subject.faces()), &exposure, &whiteBalance));
  });
}
BENCHMARK(ComputeGrades)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirel::bench
