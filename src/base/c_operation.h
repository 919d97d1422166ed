// Makes a slot of a C table of operations from a C++ function.
#pragma once

#include <cstdint>

#include "base/status.h"

namespace mirel {

// For `Status operation(Object&, arguments...)`, a function that takes the public handle from which
// Object derives and returns the code. A null handle is a bad argument. The table's slot decides
// the types: `.process = COperation<Object, Process>`.
template <typename Object, auto kOperation, typename Handle, typename... Arguments>
int32_t COperation(Handle* handle, Arguments... arguments) {
  if (handle == nullptr) return STATUS_BAD_ARGUMENT;
  return ToCode(kOperation(static_cast<Object&>(*handle), arguments...));
}

}  // namespace mirel
