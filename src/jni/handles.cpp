#include "jni/handles.h"

#include "base/mutex.h"

namespace mirel::jni {
namespace {

// The live wrappers, newest first, linked through their nextLive fields.
struct LiveSet {
  Mutex mutex;
  EngineWrapper* first = nullptr;
  jlong lastHandle = 0;
};

LiveSet& Live() {
  static constinit LiveSet live;
  return live;
}

// Where the wrapper of a handle is linked from, or where the list ends when it is not live.
EngineWrapper** LinkTo(LiveSet& live, jlong handle) {
  EngineWrapper** link = &live.first;
  while (*link != nullptr && (*link)->handle != handle) link = &(*link)->nextLive;
  return link;
}

// Outside the lock, since destroying the engine takes a while.
void Destroy(EngineWrapper* wrapper) {
  const HeapPtr<EngineWrapper> owner(wrapper, {&DefaultHeap()});
}

}  // namespace

Lease::~Lease() {
  if (wrapper_ == nullptr) return;
  LiveSet& live = Live();
  bool last;
  {
    const std::lock_guard lock(live.mutex);
    last = --wrapper_->leases == 0 && wrapper_->withdrawn;
  }
  if (last) Destroy(wrapper_);
}

jlong Adopt(HeapPtr<EngineWrapper> wrapper) {
  LiveSet& live = Live();
  const std::lock_guard lock(live.mutex);
  wrapper->handle = ++live.lastHandle;
  wrapper->nextLive = live.first;
  live.first = wrapper.release();
  return live.first->handle;
}

Lease LiveWrapper(jlong handle) {
  LiveSet& live = Live();
  const std::lock_guard lock(live.mutex);
  EngineWrapper* wrapper = *LinkTo(live, handle);
  if (wrapper != nullptr) ++wrapper->leases;
  return Lease(wrapper);
}

void Withdraw(jlong handle) {
  LiveSet& live = Live();
  EngineWrapper* unused = nullptr;
  {
    const std::lock_guard lock(live.mutex);
    EngineWrapper** link = LinkTo(live, handle);
    EngineWrapper* wrapper = *link;
    if (wrapper == nullptr) return;
    *link = wrapper->nextLive;
    wrapper->withdrawn = true;
    if (wrapper->leases == 0) unused = wrapper;
  }
  if (unused != nullptr) Destroy(unused);
}

}  // namespace mirel::jni
