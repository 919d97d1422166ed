// Counts the threads that the code under test starts, and refuses them on demand.
//
// Link the test with mirel_thread_faults. It stands in for pthread_create in everything that is
// linked statically into the program, so not inside libmirel.so.
#pragma once

namespace mirel::support {

// In force while it lives; one at a time.
class ThreadFaults {
 public:
  enum class Failure { kOnce, kFromThenOn };

  ThreadFaults();
  ThreadFaults(const ThreadFaults&) = delete;
  ThreadFaults& operator=(const ThreadFaults&) = delete;
  ~ThreadFaults();

  // Refuses the n-th start from now, counted from 0.
  void FailAt(int n, Failure failure = Failure::kOnce);

  int requests() const { return requests_; }
  int refusals() const { return refusals_; }

  // Counts a start and says whether it may go ahead.
  bool Admit();

 private:
  int failAt_ = -1;
  Failure failure_ = Failure::kOnce;
  int requests_ = 0;
  int refusals_ = 0;
};

}  // namespace mirel::support
