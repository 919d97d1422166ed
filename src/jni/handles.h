// The handles that Java holds: the bridge keeps the set of live wrappers, so that a handle which it
// did not hand out, or which was destroyed, is known for what it is without reading through it.
//
// A handle is a number from a count that never repeats, not an address: a destroyed handle stays
// dead when a later wrapper takes the memory of its own. The set is the bridge's one piece of
// process-wide state, guarded by a mutex, for Java may hold handles in any thread. A handle still
// belongs to one thread at a time; but a native holds a lease on its wrapper for as long as it
// uses it, and a wrapper withdrawn meanwhile is destroyed when the last lease ends, not under it.
#pragma once

#include <jni.h>

#include <cstddef>

#include "jni/wrapper.h"

namespace mirel::jni {

// Wrappers are made on DefaultHeap().

// A live wrapper in use, or none.
class Lease {
 public:
  explicit Lease(EngineWrapper* wrapper = nullptr) : wrapper_(wrapper) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  explicit operator bool() const { return wrapper_ != nullptr; }
  friend bool operator==(const Lease& lease, std::nullptr_t) { return lease.wrapper_ == nullptr; }
  EngineWrapper* operator->() const { return wrapper_; }
  EngineWrapper& operator*() const { return *wrapper_; }

 private:
  EngineWrapper* wrapper_;
};

// Takes the wrapper into the set and gives its handle, which is never 0.
jlong Adopt(HeapPtr<EngineWrapper> wrapper);

// The live wrapper of a handle, or none: for 0, a destroyed handle or any other number.
Lease LiveWrapper(jlong handle);

// Takes the wrapper out of the set and destroys it, at once or when its last lease ends.
void Withdraw(jlong handle);

}  // namespace mirel::jni
