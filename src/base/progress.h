// The progress callback of a caller who gave none.
#pragma once

#include <cstdint>

namespace mirel {

// A ProgressCallback that never cancels.
inline int32_t NullProgressCallback(void*, int32_t, int32_t, int32_t) { return 0; }

}  // namespace mirel
