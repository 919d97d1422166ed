/*
 * Puts one mutex in front of a borrowed heap, so that an alloc and a free never overlap;
 * destroying it does nothing, because the inner heap stays with its owner.
 */
#include "base/locking_heap.h"

namespace mirel {

constinit const HeapOps LockingHeap::kOps = {
    .destroy = [](Heap*) {},
    .alloc =
        [](Heap* heap, uint32_t size) {
          auto& self = static_cast<LockingHeap&>(*heap);
          const std::lock_guard lock(self.mutex_);
          return HeapAlloc(self.inner_, size);
        },
    .free =
        [](Heap* heap, void* block) {
          auto& self = static_cast<LockingHeap&>(*heap);
          const std::lock_guard lock(self.mutex_);
          HeapFree(self.inner_, block);
        },
};

LockingHeap::LockingHeap(Heap& inner) : Heap{&kOps}, inner_(inner) {}

}  // namespace mirel
