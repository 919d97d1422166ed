// A progress callback for the targets.
#pragma once

#include <cstdint>

namespace mirel::fuzz {

// Asks to stop at the given call; 0 never does.
struct Canceller {
  int32_t callsLeft = 0;

  static int32_t Call(void* data, int32_t, int32_t, int32_t) {
    auto& self = *static_cast<Canceller*>(data);
    return self.callsLeft != 0 && --self.callsLeft == 0;
  }
};

}  // namespace mirel::fuzz
