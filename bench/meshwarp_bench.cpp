// Face slimming through ZelProcess, on a 12 MP YUYV portrait whose face is a third of the height.
#include "bench/bench.h"

namespace mirel::bench {
namespace {

void FaceSlimming(benchmark::State& state) {
  MeasureProcess(
      state, support::ConfigurationWith(FEATURE_FACE_SLIMMING, static_cast<int>(state.range(0))));
}
BENCHMARK(FaceSlimming)->ArgName("level")->Arg(100)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirel::bench
