// Work spread over threads for the length of one call.
//
// Tasks are ordinary callables that live on the caller's stack and report through what they
// capture. Nothing is allocated, and no thread outlives the call that started it.
#pragma once

#include "base/status.h"

namespace mirel {

inline constexpr int kMaxWorkers = 4;

// A job, and the callable that it runs, without the callable's type.
struct Job {
  void (*function)(const void* context, int index);
  const void* context;
};

// RunJobs without the template.
Status RunJobQueue(int workerCount, int jobCount, Job job);

// Calls job(0) to job(jobCount - 1) on `workerCount` new threads (1 to kMaxWorkers) and waits for
// them. Worker i begins with job i, and then each takes the next job that is left.
//
// All or nothing: when a thread cannot be started the result is kFailed and no job has run.
template <typename Callable>
Status RunJobs(int workerCount, int jobCount, const Callable& job) {
  const auto call = [](const void* context, int index) {
    (*static_cast<const Callable*>(context))(index);
  };
  return RunJobQueue(workerCount, jobCount, {call, &job});
}

// Calls each task on a thread of its own and waits for them. Fails as RunJobs does.
//
//   LockingHeap shared(heap);
//   Status left, right;
//   MIREL_TRY(RunTasks([&] { left = Search(shared, leftEye); },
//                      [&] { right = Search(shared, rightEye); }));
template <typename... Tasks>
Status RunTasks(const Tasks&... tasks) {
  constexpr int kCount = sizeof...(Tasks);
  static_assert(kCount <= kMaxWorkers);
  return RunJobs(kCount, kCount, [&](int index) {
    int position = 0;
    ((position++ == index ? void(tasks()) : void()), ...);
  });
}

}  // namespace mirel
