// Each mouth and cheek effect through ZelProcess.
#include "bench/bench.h"

namespace mirel::bench {
namespace {

// Each capture passes one feature at level 200, so that its time, listed as Mouth/Lipstick and so
// on, holds no other effect's work.
void Mouth(benchmark::State& state, FeatureMask features) {
  MeasureProcess(state, support::ConfigurationWith(features, 200));
}

BENCHMARK_CAPTURE(Mouth, Lipstick, FEATURE_LIPSTICK);
BENCHMARK_CAPTURE(Mouth, Lipliner, FEATURE_LIPLINER);
BENCHMARK_CAPTURE(Mouth, LipSharpening, FEATURE_LIP_SHARPENING);
BENCHMARK_CAPTURE(Mouth, TeethWhitening, FEATURE_TEETH_WHITENING);
BENCHMARK_CAPTURE(Mouth, Blush, FEATURE_BLUSH);

}  // namespace
}  // namespace mirel::bench
