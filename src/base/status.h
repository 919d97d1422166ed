// The result codes of the C interface, as a type that cannot be ignored or mixed with numbers.
#pragma once

#include <cstdint>

#include "mirel/types.h"

namespace mirel {

enum class [[nodiscard]] Status : int32_t{
    kOk = STATUS_OK,
    kFailed = STATUS_FAILED,
    kDetectionCancelled = STATUS_DETECTION_CANCELLED,
    kOutOfMemory = STATUS_OUT_OF_MEMORY,
    kBadArgument = STATUS_BAD_ARGUMENT,
    kNoFace = STATUS_NO_FACE,
    kNotSupported = STATUS_NOT_SUPPORTED,
    kBadFormat = STATUS_BAD_FORMAT,
    kBadRecord = STATUS_BAD_RECORD,
    kNotRequested = STATUS_NOT_REQUESTED,
    kNotApplicable = STATUS_NOT_APPLICABLE,
    kCancelled = STATUS_CANCELLED,
    kPartlyApplied = STATUS_PARTLY_APPLIED,
};

constexpr int32_t ToCode(Status status) { return static_cast<int32_t>(status); }
constexpr Status FromCode(int32_t code) { return static_cast<Status>(code); }
constexpr bool IsError(Status status) { return ToCode(status) < 0; }

}  // namespace mirel

// Returns the expression's Status from the calling function unless it is Status::kOk.
#define MIREL_TRY(...)                                                                            \
  do {                                                                                            \
    if (const ::mirel::Status tried = (__VA_ARGS__); tried != ::mirel::Status::kOk) return tried; \
  } while (false)
