// What the benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "support/portrait.h"

namespace mirel::bench {

// A YUYV portrait whose face is a third of the height, detected and analysed; made once for each
// size.
const support::Portrait& Subject(int megapixels = 12);

// Times operation(frame) on fresh copies of the subject's frame, and reports the most memory that
// the subject's engine held meanwhile.
void Measure(benchmark::State& state, const std::function<Status(support::Frame&)>& operation,
             int megapixels = 12);

}  // namespace mirel::bench
