#include "base/workers.h"

#include <array>

#include "base/mutex.h"

namespace mirel {
namespace {

// Hands out the indices of the jobs in order. It is closed until every worker exists.
class JobQueue {
 public:
  JobQueue(int workerCount, int jobCount, Job job)
      : job_(job), jobCount_(jobCount), next_(workerCount) {}

  // Opens the queue if `startWorkers` returns true. The workers wait for its answer.
  template <typename StartWorkers>
  bool OpenIf(StartWorkers startWorkers) {
    const std::lock_guard lock(mutex_);
    open_ = startWorkers();
    return open_;
  }

  void Drain(int firstJob) {
    if (!IsOpen()) return;
    for (int index = firstJob; index < jobCount_; index = TakeNext()) {
      job_.function(job_.context, index);
    }
  }

 private:
  bool IsOpen() {
    const std::lock_guard lock(mutex_);
    return open_;
  }

  int TakeNext() {
    const std::lock_guard lock(mutex_);
    return next_++;
  }

  const Job job_;
  const int jobCount_;
  Mutex mutex_;  // Guards the rest.
  bool open_ = false;
  int next_;
};

// A thread that drains a queue, and is joined when it goes out of scope.
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() {
    if (started_) pthread_join(thread_, nullptr);
  }

  bool Start(JobQueue& queue, int firstJob) {
    queue_ = &queue;
    firstJob_ = firstJob;
    started_ = pthread_create(&thread_, nullptr, RunQueueWorker, this) == 0;
    return started_;
  }

 private:
  static void* RunQueueWorker(void* argument) {
    const auto& self = *static_cast<const WorkerThread*>(argument);
    self.queue_->Drain(self.firstJob_);
    return nullptr;
  }

  JobQueue* queue_ = nullptr;
  int firstJob_ = 0;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace

Status RunJobQueue(int workerCount, int jobCount, Job job) {
  if (workerCount < 1 || workerCount > kMaxWorkers) return Status::kBadArgument;

  JobQueue queue(workerCount, jobCount, job);
  std::array<WorkerThread, kMaxWorkers> workers;
  const bool started = queue.OpenIf([&] {
    for (int i = 0; i < workerCount; ++i) {
      if (!workers[i].Start(queue, i)) return false;
    }
    return true;
  });
  return started ? Status::kOk : Status::kFailed;
}

}  // namespace mirel
