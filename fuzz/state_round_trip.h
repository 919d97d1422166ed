// What an engine exports it must take back whole.
#pragma once

#include <cstdint>
#include <vector>

#include "mirel/engine.h"

namespace mirel::fuzz {

// Exports the faces and the engine's analysis, imports the blob into the same engine and frees
// the faces that it hands out. Traps when either call refuses what the other made.
inline void CheckStateRoundTrip(Engine* engine, uint32_t reference, const EngineFace* faces,
                                int32_t count) {
  uint32_t size = 0;
  if (engine->ops->exportState(engine, reference, faces, count, nullptr, &size) != STATUS_OK)
    return;
  std::vector<uint8_t> blob(size);
  if (engine->ops->exportState(engine, reference, faces, count, blob.data(), &size) != STATUS_OK) {
    __builtin_trap();
  }
  EngineFace* imported = nullptr;
  int32_t importedCount = 0;
  const int32_t status =
      engine->ops->importState(engine, blob.data(), size, reference, &imported, &importedCount);
  if (status != STATUS_OK && status != STATUS_OUT_OF_MEMORY) __builtin_trap();
  ZelDestroyFaceSet(engine, imported, importedCount);
}

}  // namespace mirel::fuzz
