// One result for an effect that goes on to the next face whatever became of the last.
#pragma once

#include "base/status.h"

namespace mirel {

// A face's result replaces the result so far, except that having nothing to apply does not undo a
// success, and that running out of memory is never forgotten.
constexpr Status CombineFaceResults(Status soFar, Status face) {
  if (soFar == Status::kOutOfMemory) return soFar;
  return soFar == Status::kOk && face == Status::kNotApplicable ? soFar : face;
}

}  // namespace mirel
