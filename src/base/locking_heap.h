// Shares a heap that need not be thread-safe between worker threads.
#pragma once

#include "base/heap.h"
#include "base/mutex.h"

namespace mirel {

// Forwards to another heap, one call at a time. Destroying it leaves that heap alone.
//
// Owners remember the heap that they came from, so declare the LockingHeap before every HeapArray,
// Plane or Image that a task fills through it.
class LockingHeap : public Heap {
 public:
  explicit LockingHeap(Heap& inner);

 private:
  static const HeapOps kOps;

  Heap& inner_;
  Mutex mutex_;
};

}  // namespace mirel
