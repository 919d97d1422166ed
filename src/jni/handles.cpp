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

}  // namespace

jlong Adopt(HeapPtr<EngineWrapper> wrapper) {
  LiveSet& live = Live();
  const std::lock_guard lock(live.mutex);
  wrapper->handle = ++live.lastHandle;
  wrapper->nextLive = live.first;
  live.first = wrapper.release();
  return live.first->handle;
}

EngineWrapper* LiveWrapper(jlong handle) {
  LiveSet& live = Live();
  const std::lock_guard lock(live.mutex);
  return *LinkTo(live, handle);
}

HeapPtr<EngineWrapper> Withdraw(jlong handle) {
  LiveSet& live = Live();
  const std::lock_guard lock(live.mutex);
  EngineWrapper** link = LinkTo(live, handle);
  EngineWrapper* wrapper = *link;
  if (wrapper != nullptr) *link = wrapper->nextLive;
  return HeapPtr<EngineWrapper>(wrapper, {&DefaultHeap()});
}

}  // namespace mirel::jni
