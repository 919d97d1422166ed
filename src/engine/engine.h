// The engine object.
#pragma once

#include "base/heap.h"
#include "base/status.h"
#include "mirel/engine.h"
#include "state/beautifier.h"

namespace mirel {

// Passes allocations on, but not the order to destroy: a beautifier destroys the heap that it is
// given, and the engine's must outlive it.
class BorrowedHeap : public Heap {
 public:
  explicit BorrowedHeap(Heap& lender);

 private:
  Heap* lender_;
};

struct EngineObject : Engine {
  explicit EngineObject(Heap& engineHeap) : heap(&engineHeap), beautifierHeap(engineHeap) {}
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  ~EngineObject();

  Heap* heap;
  BorrowedHeap beautifierHeap;
  Beautifier* beautifier = nullptr;
  int orientation = 0;
  uint32_t operationFlags = 0;
};

Status CreateEngine(Heap* heap, Engine** created);

}  // namespace mirel
