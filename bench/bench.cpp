/*
 * Keeps one portrait and its engine for each size and times operations on copies of its frame.
 * Subject and Measure both go through SettingOf, so with the same size they share one engine and
 * one heap.
 */
#include "bench/bench.h"

#include <map>
#include <memory>

#include "support/test_heap.h"

namespace mirel::bench {
namespace {

struct Setting {
  explicit Setting(int megapixels)
      : portrait(support::BenchmarkPortrait(megapixels), FORMAT_YUYV,
                 support::Portrait::Faces::kLabelled, heap) {}

  // Declared before the portrait, which is built on it and must be destroyed first.
  support::TestHeap heap{std::nullopt};
  support::Portrait portrait;
};

Setting& SettingOf(int megapixels) {
  // References into a std::map stay valid when further sizes are added.
  static std::map<int, Setting> settings;
  return settings.try_emplace(megapixels, megapixels).first->second;
}

}  // namespace

const support::Portrait& Subject(int megapixels) { return SettingOf(megapixels).portrait; }

void Measure(benchmark::State& state, const std::function<Status(support::Frame&)>& operation,
             int megapixels) {
  Setting& setting = SettingOf(megapixels);
  support::Frame frame = setting.portrait.original();
  setting.heap.ResetPeak();
  for (auto _ : state) {
    if (IsError(operation(frame))) state.SkipWithError("the operation failed");
    state.PauseTiming();
    // Restores the frame outside the timing, since an operation may have changed it in place.
    frame = setting.portrait.original();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = setting.heap.peakBytes() / 1e6;
}

}  // namespace mirel::bench
