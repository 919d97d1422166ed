#include "bench/bench.h"
#include "engine/faces.h"

namespace mirel::bench {
namespace {

// On 12 megapixels. A face without points is classified first; an adult with them is voted on.
void Recommend(benchmark::State& state, bool withPoints) {
  const support::Portrait& subject = Subject();
  EngineFace face = subject.faces()[0];
  std::vector<Point> points(face.internalPoints, face.internalPoints + kInternalPointCount);
  points.back() = {AGE_ADULT, GENDER_FEMALE};
  face.internalPoints = points.data();
  if (!withPoints) face.pointCount = 0;

  EngineConfiguration configuration;
  for (auto _ : state) {
    if (ZelGetRecommendedConfigurations(subject.engine(), subject.original().image(), &face, 1,
                                        &configuration) != STATUS_OK) {
      state.SkipWithError("nothing was recommended");
    }
  }
}
BENCHMARK_CAPTURE(Recommend, analysed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Recommend, detected, false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirel::bench
