// The record in which processing says what became of each feature.
#pragma once

#include "base/heap.h"
#include "mirel/beautifier.h"

namespace mirel {

// With every feature STATUS_NOT_REQUESTED.
HeapPtr<StatusReport> NewStatusReport(Heap& heap);

FeatureMask GetFeaturesWithStatus(const StatusReport* report, int32_t status);

}  // namespace mirel
