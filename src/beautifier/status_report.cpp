/*
 * Creates the report, answers queries about it and releases it. Each report carries a table of
 * functions and the heap it came from, so its holder can query and free it through the record
 * alone.
 */
#include "beautifier/status_report.h"

#include <algorithm>

#include "base/fixed_point.h"

namespace mirel {
namespace {

static_assert(sizeof(void*) != 4 || sizeof(StatusReport) == 76);

void ReleaseStatusReport(StatusReport* report) {
  if (report != nullptr && report->heap != nullptr) Delete(*report->heap, report);
}

FeatureStatus GetFeatureStatus(const StatusReport* report, FeatureMask feature) {
  // A mask of several bits reads the highest: 6 reads status[2].
  const int index = FloorLog2(feature);
  return index >= 0 && index < FEATURE_COUNT ? report->status[index] : STATUS_BAD_ARGUMENT;
}

// The two wildcards match by sign, any other pattern by equality.
bool Matches(FeatureStatus status, int32_t pattern) {
  if (pattern == STATUS_ANY_ERROR) return status < 0;
  if (pattern == STATUS_ANY_NOT_APPLIED) return status > 0;
  return status == pattern;
}

constexpr StatusReportOps kStatusReportOps = {ReleaseStatusReport, GetFeatureStatus,
                                              GetFeaturesWithStatus};

}  // namespace

HeapPtr<StatusReport> NewStatusReport(Heap& heap) {
  StatusReport blank = {&kStatusReportOps, &heap};
  std::ranges::fill(blank.status, STATUS_NOT_REQUESTED);
  return New<StatusReport>(heap, blank);
}

FeatureMask GetFeaturesWithStatus(const StatusReport* report, int32_t status) {
  FeatureMask features = 0;
  for (int i = 0; i < FEATURE_COUNT; ++i) {
    // Bit i stands for status[i], the inverse of the FloorLog2 above.
    if (Matches(report->status[i], status)) features |= FeatureMask{1} << i;
  }
  return features;
}

}  // namespace mirel
