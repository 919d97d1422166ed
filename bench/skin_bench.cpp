// The skin effects through ZelProcess on 12 MP, with each of their types and modes.
#include "bench/bench.h"

namespace mirel::bench {
namespace {

constexpr int kLevel = 200;

// Fails the benchmark also when the effect found nothing to apply.
void MeasureProcess(benchmark::State& state, const EngineConfiguration& configuration) {
  // The lambda and Measure both use the default size, so the frame fits the subject's faces.
  bench::Measure(state, [&](support::Frame& frame) {
    const Status status = Subject().Process(frame, configuration);
    // Measure stops only at what IsError takes for an error, so each status but kOk is turned into
    // kFailed.
    return status == Status::kOk ? status : Status::kFailed;
  });
}

void SkinSmoothing(benchmark::State& state) {
  EngineConfiguration configuration = support::ConfigurationWith(FEATURE_SKIN_SMOOTHING, kLevel);
  configuration.skinSmoothingType = static_cast<int>(state.range(0));
  configuration.skinSmoothingMode = static_cast<int>(state.range(1));
  MeasureProcess(state, configuration);
}
// Three types by two modes make six runs, listed as SkinSmoothing/type:1/mode:1 and so on; the
// first argument is the type.
BENCHMARK(SkinSmoothing)->ArgNames({"type", "mode"})->ArgsProduct({{1, 2, 3}, {1, 2}});

void SkinToning(benchmark::State& state) {
  EngineConfiguration configuration = support::ConfigurationWith(FEATURE_SKIN_TONING, kLevel);
  configuration.skinToningType = static_cast<int>(state.range(0));
  configuration.skinToningMode = static_cast<int>(state.range(1));
  MeasureProcess(state, configuration);
}
// Three chosen pairs rather than a product: type 1 in both modes, and type 5 in mode 1.
BENCHMARK(SkinToning)->ArgNames({"type", "mode"})->Args({1, 1})->Args({1, 2})->Args({5, 1});

void BlemishRemoval(benchmark::State& state) {
  MeasureProcess(state, support::ConfigurationWith(FEATURE_BLEMISH, kLevel));
}
BENCHMARK(BlemishRemoval);

void Deflash(benchmark::State& state) {
  MeasureProcess(state, support::ConfigurationWith(FEATURE_DEFLASH, kLevel));
}
BENCHMARK(Deflash);

}  // namespace
}  // namespace mirel::bench
