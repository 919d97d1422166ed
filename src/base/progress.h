// A caller's progress callback, and the one of a caller who gave none.
#pragma once

#include <cstdint>

#include "mirel/types.h"

namespace mirel {

// A ProgressCallback that never cancels.
inline int32_t NullProgressCallback(void*, int32_t, int32_t, int32_t) { return 0; }

// The callback and its data as the caller gave them.
struct CallerProgress {
  ProgressCallback callback = NullProgressCallback;
  void* data = nullptr;

  // A null callback never cancels.
  static CallerProgress Of(ProgressCallback callback, void* data) {
    return {callback != nullptr ? callback : NullProgressCallback, data};
  }

  // Whether the caller asks to stop.
  bool Report(int32_t kind, int32_t units) const { return callback(data, kind, units, 0) != 0; }
};

}  // namespace mirel
