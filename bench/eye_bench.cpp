// Each eye effect through ZelProcess, and the twelve eye, mouth and cheek effects together. On a
// phone each may take at most 25 ms, and the twelve 200 ms.
#include "bench/bench.h"

namespace mirel::bench {
namespace {

constexpr int kLevel = 200;

void Eyes(benchmark::State& state, FeatureMask features) {
  MeasureProcess(state, support::ConfigurationWith(features, kLevel));
}

BENCHMARK_CAPTURE(Eyes, Eyeshadow, FEATURE_EYESHADOW);
BENCHMARK_CAPTURE(Eyes, Eyeliner, FEATURE_EYELINER);
BENCHMARK_CAPTURE(Eyes, Mascara, FEATURE_MASCARA);
BENCHMARK_CAPTURE(Eyes, Catchlight, FEATURE_CATCHLIGHT);
BENCHMARK_CAPTURE(Eyes, EyesEnlargement, FEATURE_EYES_ENLARGEMENT);
BENCHMARK_CAPTURE(Eyes, EyeCircles, FEATURE_EYE_CIRCLES);
BENCHMARK_CAPTURE(Eyes, EyesEnhancement, FEATURE_EYES_ENHANCEMENT);
BENCHMARK_CAPTURE(Eyes, AllTwelveWithTheMouthAndCheeks,
                  FEATURE_EYESHADOW | FEATURE_EYELINER | FEATURE_MASCARA | FEATURE_CATCHLIGHT |
                      FEATURE_EYES_ENLARGEMENT | FEATURE_EYE_CIRCLES | FEATURE_EYES_ENHANCEMENT |
                      FEATURE_LIPSTICK | FEATURE_LIPLINER | FEATURE_LIP_SHARPENING |
                      FEATURE_TEETH_WHITENING | FEATURE_BLUSH);

}  // namespace
}  // namespace mirel::bench
