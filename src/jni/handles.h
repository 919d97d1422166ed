// The handles that Java holds: the bridge keeps the set of live wrappers, so that a handle which it
// did not hand out, or which was destroyed, is known for what it is without reading through it.
//
// A handle is a number from a count that never repeats, not an address: a destroyed handle stays
// dead when a later wrapper takes the memory of its own. The set is the bridge's one piece of
// process-wide state, guarded by a mutex, for Java may hold handles in any thread; one handle
// still serves one thread at a time.
#pragma once

#include <jni.h>

#include "base/heap.h"
#include "jni/wrapper.h"

namespace mirel::jni {

// Wrappers are made on DefaultHeap().

// Takes the wrapper into the set and gives its handle, which is never 0.
jlong Adopt(HeapPtr<EngineWrapper> wrapper);

// The live wrapper of a handle, or null: for 0, a destroyed handle or any other number.
EngineWrapper* LiveWrapper(jlong handle);

// Takes the wrapper out of the set, for the caller to destroy; null as LiveWrapper.
HeapPtr<EngineWrapper> Withdraw(jlong handle);

}  // namespace mirel::jni
