// Everything that a caller does with one photograph, through the C interface, as one call: the
// fixture of the tests that run it under faults, on other heaps, on several threads and on other
// architectures.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "mirel/engine.h"
#include "support/digest.h"
#include "support/frame.h"

namespace mirel::test {

// The steps of a whole run, in their order.
enum class Step {
  kCreate,
  kOrientation,
  kDetect,
  kAnalyse,
  kRecommend,
  kGrades,
  kPreprocess,
  kProcess,
  kMeasureState,
  kExport,
  kCreateSecond,
  kImport,
};
inline constexpr int kStepCount = static_cast<int>(Step::kImport) + 1;

const char* StepName(Step step);

// A status that a step never gave because an earlier one failed.
inline constexpr int32_t kNotReached = INT32_MIN;

struct RunResult {
  std::array<int32_t, kStepCount> statuses;
  uint64_t digest = 0;  // Of the output image, the faces, the configurations, grades and state.

  int32_t status(Step step) const { return statuses[static_cast<int>(step)]; }
  // The first step that failed, or kStepCount.
  int FirstError() const;
  std::string Describe() const;
};

// Every result code that the C interface names.
bool IsDocumented(int32_t status);

// Creates an engine on `heap`, detects, analyses, recommends, grades, corrects exposure and white
// balance, applies all seventeen features, exports the state and imports it into a second engine,
// then frees everything. It stops at the first error. `original` is left alone; `output`, when
// given, receives the processed picture.
RunResult RunWhole(const support::Frame& original, Heap& heap, support::Frame* output = nullptr);

// Every feature at a level that shows, with the recommended types and colours.
EngineConfiguration AllFeatures();

// The public-domain portrait, as YUYV.
const support::Frame& SamplePortrait();

using support::Digest;

}  // namespace mirel::test
