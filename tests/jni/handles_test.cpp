// A wrapper that is withdrawn while a native uses it lives until the native is done with it.
#include <atomic>
#include <thread>

#include "jni/handles.h"
#include "tests/testing.h"

namespace mirel::jni {
namespace {

jlong AdoptNew() {
  HeapPtr<EngineWrapper> wrapper = New<EngineWrapper>(DefaultHeap());
  EXPECT_TRUE(wrapper);
  return Adopt(std::move(wrapper));
}

TEST(Handles, AWrapperWithdrawnDuringALeaseLastsUntilItEnds) {
  const jlong handle = AdoptNew();
  {
    const Lease first = LiveWrapper(handle);
    const Lease second = LiveWrapper(handle);
    ASSERT_TRUE(first);
    Withdraw(handle);
    EXPECT_TRUE(LiveWrapper(handle) == nullptr);
    EXPECT_EQ(first->handle, handle);  // Read after the withdrawal: the sanitizer would object.
    EXPECT_EQ(second->handle, handle);
  }
  Withdraw(handle);  // Dead already: nothing happens.
  EXPECT_TRUE(LiveWrapper(0) == nullptr);
}

// Under the sanitizers: one thread destroys the handle while another uses it.
TEST(Handles, ADestroyWhileAnotherThreadUsesTheHandleFreesNothingUnderIt) {
  for (int round = 0; round < 50; ++round) {
    const jlong handle = AdoptNew();
    std::atomic<bool> started = false;
    std::thread user([&] {
      for (int i = 0; i < 200; ++i) {
        const Lease lease = LiveWrapper(handle);
        started = true;
        if (!lease) return;
        EXPECT_EQ(lease->handle, handle);
        EXPECT_EQ(lease->mFacesCount, 0);
      }
    });
    while (!started) std::this_thread::yield();
    Withdraw(handle);
    user.join();
  }
}

}  // namespace
}  // namespace mirel::jni
