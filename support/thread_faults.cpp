#include "support/thread_faults.h"

#include <pthread.h>

#include <cerrno>

namespace mirel::support {
namespace {

// Threads are started by the thread that calls the library.
thread_local ThreadFaults* inForce = nullptr;

}  // namespace

ThreadFaults::ThreadFaults() { inForce = this; }
ThreadFaults::~ThreadFaults() { inForce = nullptr; }

void ThreadFaults::FailAt(int n, Failure failure) {
  failAt_ = requests_ + n;
  failure_ = failure;
}

bool ThreadFaults::Admit() {
  const int request = requests_++;
  const bool refused =
      failure_ == Failure::kOnce ? request == failAt_ : failAt_ >= 0 && request >= failAt_;
  refusals_ += refused;
  return !refused;
}

// The linker's --wrap option gives these two names their meaning.
extern "C" decltype(pthread_create) __real_pthread_create;

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                     void* (*body)(void*), void* argument) {
  if (inForce != nullptr && !inForce->Admit()) return EAGAIN;
  return __real_pthread_create(thread, attributes, body, argument);
}

}  // namespace mirel::support
