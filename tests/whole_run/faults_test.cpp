// The whole run of the sample portrait with each allocation, each thread start and each progress
// call failing in turn, on a heap inside a buffer, and with the same bytes on every architecture.
#include <vector>

#include "base/heap.h"
#include "engine/configuration.h"
#include "engine/faces.h"
#include "mirel/beautifier.h"
#include "mirel/detector.h"
#include "mirel/landmarks.h"
#include "support/thread_faults.h"
#include "tests/testing.h"
#include "tests/whole_run/whole_run.h"

namespace mirel::test {
namespace {

// The digest of the sample portrait's whole run. Every target must give it.
constexpr uint64_t kSampleDigest = 0x0f5620f2827029db;

// The undisturbed run on a counting heap, with what it asked for.
struct Reference {
  RunResult result;
  int allocations = 0;
  int threads = 0;
  size_t peakBytes = 0;
};

const Reference& Undisturbed() {
  static const Reference reference = [] {
    support::TestHeap heap;
    support::ThreadFaults threads;
    Reference measured = {RunWhole(SamplePortrait(), heap)};
    measured.allocations = heap.requests();
    measured.threads = threads.requests();
    measured.peakBytes = heap.peakBytes();
    return measured;
  }();
  return reference;
}

// A run with one kind of fault either ends as the undisturbed one did, or its first error is the
// fault's own code; no step reports anything undocumented.
void ExpectSound(const RunResult& run, int32_t faultCode, const std::string& where) {
  for (const int32_t status : run.statuses) {
    EXPECT_TRUE(IsDocumented(status)) << where << ": " << run.Describe();
  }
  const RunResult& clean = Undisturbed().result;
  if (run.statuses == clean.statuses && run.digest == clean.digest) return;
  const int failed = run.FirstError();
  ASSERT_LT(failed, kStepCount) << where << ": changed without an error: " << run.Describe();
  EXPECT_EQ(run.statuses[failed], faultCode) << where << ": " << run.Describe();
}

TEST(WholeRun, GivesTheSameBytesOnEveryArchitectureAndEveryHeap) {
  const RunResult& clean = Undisturbed().result;
  for (const Step step : {Step::kCreate, Step::kDetect, Step::kAnalyse, Step::kRecommend,
                          Step::kGrades, Step::kPreprocess, Step::kExport, Step::kImport}) {
    EXPECT_EQ(clean.status(step), STATUS_OK) << StepName(step);
  }
  // Her mouth is closed, so teeth whitening has nothing to do.
  EXPECT_EQ(clean.status(Step::kProcess), STATUS_PARTLY_APPLIED) << clean.Describe();
  EXPECT_EQ(clean.digest, kSampleDigest) << std::hex << clean.digest;
  EXPECT_EQ(RunWhole(SamplePortrait(), DefaultHeap()).digest, clean.digest);
}

TEST(WholeRun, GivesTheSameBytesOnTheBufferHeapAndGetsAllOfItBack) {
  // Twice the peak, for the splits and the heap's own records, at an address that is not aligned.
  const auto size = static_cast<uint32_t>(2 * Undisturbed().peakBytes + TAV_MIN_HEAP_SIZE);
  std::vector<uint8_t> buffer(size + 1);
  Heap* heap = nullptr;
  ASSERT_EQ(TavCreateHeap(buffer.data() + 1, size, &heap), STATUS_OK);
  const RunResult run = RunWhole(SamplePortrait(), *heap);
  EXPECT_EQ(run.statuses, Undisturbed().result.statuses) << run.Describe();
  EXPECT_EQ(run.digest, Undisturbed().result.digest) << run.Describe();

  // Every block was freed and merged again: one block of nearly the whole buffer fits.
  void* whole = HeapAlloc(*heap, size - 128);
  EXPECT_NE(whole, nullptr);
  HeapFree(*heap, whole);
  HeapDestroy(*heap);
}

enum class Fault { kAllocation, kThreadStart };

// Runs of one kind of fault are spread over this many tests, so that they run in parallel.
constexpr int kShards = 8;

// Faults of one kind and mode, each in a run of its own: the n-th where n % kShards is the shard.
using EachFault = testing::TestWithParam<std::tuple<Fault, support::TestHeap::Failure, int>>;

TEST_P(EachFault, EndsWithTheFaultsCodeOrAsIfUndisturbedAndLeavesNothing) {
  const auto [fault, failure, shard] = GetParam();
  const bool once = failure == support::TestHeap::Failure::kOnce;
  const int total = fault == Fault::kAllocation ? Undisturbed().allocations : Undisturbed().threads;
  for (int n = shard; n < total; n += kShards) {
    const std::string where = (once ? "once at " : "from ") + std::to_string(n);
    support::TestHeap heap;
    support::ThreadFaults threads;
    if (fault == Fault::kAllocation) {
      heap.FailAt(n, failure);
    } else {
      threads.FailAt(n, once ? support::ThreadFaults::Failure::kOnce
                             : support::ThreadFaults::Failure::kFromThenOn);
    }
    const RunResult run = RunWhole(SamplePortrait(), heap);
    ASSERT_GT(heap.refusals() + threads.refusals(), 0) << where;
    ASSERT_EQ(heap.liveBlocks(), 0u) << where << ": " << run.Describe();
    ExpectSound(run, fault == Fault::kAllocation ? STATUS_OUT_OF_MEMORY : STATUS_FAILED, where);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Allocations, EachFault,
                         testing::Combine(testing::Values(Fault::kAllocation),
                                          testing::Values(support::TestHeap::Failure::kOnce,
                                                          support::TestHeap::Failure::kFromThenOn),
                                          testing::Range(0, kShards)));

INSTANTIATE_TEST_SUITE_P(ThreadStarts, EachFault,
                         testing::Combine(testing::Values(Fault::kThreadStart),
                                          testing::Values(support::TestHeap::Failure::kOnce,
                                                          support::TestHeap::Failure::kFromThenOn),
                                          testing::Values(0)));

// Answers the progress calls, asking to stop at the n-th from now on, or at it alone.
class Canceller {
 public:
  Canceller(int n, bool once) : cancelAt_(n), once_(once) {}

  static int32_t Answer(void* self, int32_t, int32_t, int32_t) {
    auto& canceller = *static_cast<Canceller*>(self);
    const int call = canceller.calls_++;
    const bool cancel = canceller.once_ ? call == canceller.cancelAt_
                                        : canceller.cancelAt_ >= 0 && call >= canceller.cancelAt_;
    canceller.cancels_ += cancel;
    return cancel;
  }

  int calls() const { return calls_; }
  int cancels() const { return cancels_; }

 private:
  int calls_ = 0;
  int cancels_ = 0;
  const int cancelAt_;
  const bool once_;
};

// The two operations that take a progress callback, each on its own component: detection of the
// portrait, and every feature applied to its analysed faces.
struct ProgressRun {
  int32_t detect = kNotReached;
  int32_t process = kNotReached;
  std::vector<Rect> boxes;
  uint64_t digest = 0;  // Of the processed picture and the report.
  int calls = 0;
  int detectionCancels = 0;  // The cancels that detection was given.
  int processCancels = 0;
};

// The portrait's faces, detected and analysed once by an engine that keeps them.
class AnalysedPortrait {
 public:
  static const AnalysedPortrait& Get() {
    static const AnalysedPortrait portrait;
    return portrait;
  }

  std::span<const EngineFace> faces() const { return {faces_, static_cast<size_t>(count_)}; }

 private:
  AnalysedPortrait() {
    support::Frame frame = SamplePortrait();
    EXPECT_EQ(ZelEngineCreate(&engine_), STATUS_OK);
    EXPECT_EQ(ZelDetectFaces(engine_, frame.image(), &faces_, &count_), STATUS_OK);
    EXPECT_EQ(ZelAnalyzeFaces(engine_, frame.image(), faces_, count_), STATUS_OK);
  }

  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

void Detect(support::TestHeap& heap, Canceller& canceller, ProgressRun& run) {
  const FaceDetectorParams params = {.size = sizeof(FaceDetectorParams),
                                     .flags = DETECTOR_FLAG_EYES};
  FaceDetector* detector = nullptr;
  ASSERT_EQ(HyDetectorCreate(&heap, &params, &detector), STATUS_OK);
  const support::Frame& frame = SamplePortrait();
  const DetectorImage image = {.size = sizeof(DetectorImage),
                               .width = frame.width(),
                               .height = frame.height(),
                               .stride = frame.image()->planes[0].stride,
                               .format = DETECTOR_FORMAT_YUYV,
                               .data = frame.image()->planes[0].data};
  run.detect = detector->ops->detect(detector, &image, &Canceller::Answer, &canceller);
  for (DetectorFace* face = detector->ops->nextFace(detector, nullptr); face != nullptr;
       face = detector->ops->nextFace(detector, face)) {
    run.boxes.push_back(face->box);
  }
  detector->ops->destroy(detector);
}

void Beautify(support::TestHeap& heap, Canceller& canceller, ProgressRun& run) {
  const BeautifierParams params = ToParams(AllFeatures());
  VxBeautifier* beautifier = nullptr;
  ASSERT_EQ(VxBeautifierCreate(&heap, &params, &beautifier), STATUS_OK);
  support::Frame frame = SamplePortrait();
  std::vector<BeautifierFace> faces;
  for (const EngineFace& face : AnalysedPortrait::Get().faces()) {
    faces.push_back(BuildBeautifierFace(face, {frame.width(), frame.height()}));
  }
  const auto count = static_cast<int32_t>(faces.size());
  EXPECT_EQ(beautifier->ops->analyzeFaces(beautifier, frame.image(), faces.data(), count, nullptr),
            STATUS_OK);
  StatusReport* report = nullptr;
  run.process = beautifier->ops->process(beautifier, nullptr, nullptr, frame.image(), faces.data(),
                                         count, &report, &Canceller::Answer, &canceller);
  Digest digest;
  digest.AddFrame(frame);
  if (report != nullptr) {
    digest.AddValue(report->status);
    report->ops->release(report);
  }
  run.digest = digest.value();
  beautifier->ops->destroy(beautifier);
}

ProgressRun RunWithProgress(int n, bool once) {
  ProgressRun run;
  support::TestHeap heap;
  Canceller canceller(n, once);
  Detect(heap, canceller, run);
  run.detectionCancels = canceller.cancels();
  Beautify(heap, canceller, run);
  run.processCancels = canceller.cancels() - run.detectionCancels;
  run.calls = canceller.calls();
  EXPECT_EQ(heap.liveBlocks(), 0u);
  return run;
}

// Once or from then on, and the shard of the calls.
using EachProgressCall = testing::TestWithParam<std::tuple<bool, int>>;

TEST_P(EachProgressCall, StopsTheOperationThatItInterrupts) {
  static const ProgressRun clean = RunWithProgress(-1, true);
  ASSERT_EQ(clean.detect, STATUS_OK);
  ASSERT_EQ(clean.boxes.size(), 1u);
  ASSERT_EQ(clean.process, STATUS_PARTLY_APPLIED);  // No teeth to whiten.
  const auto [once, shard] = GetParam();
  for (int n = shard; n < clean.calls; n += kShards) {
    const std::string where = (once ? "once at " : "from ") + std::to_string(n);
    const ProgressRun run = RunWithProgress(n, once);
    ASSERT_GT(run.detectionCancels + run.processCancels, 0) << where;
    if (run.detectionCancels == 0) {
      EXPECT_EQ(run.detect, clean.detect) << where;
    } else if (run.detect == STATUS_OK) {
      EXPECT_EQ(run.boxes, clean.boxes) << where << ": only the eye search keeps its faces";
    } else {
      EXPECT_EQ(run.detect, STATUS_DETECTION_CANCELLED) << where;
    }
    if (run.processCancels == 0) {
      EXPECT_EQ(run.process, clean.process) << where;
      EXPECT_EQ(run.digest, clean.digest) << where;
    } else {
      EXPECT_EQ(run.process, STATUS_CANCELLED) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ProgressCalls, EachProgressCall,
                         testing::Combine(testing::Bool(), testing::Range(0, kShards)));

}  // namespace
}  // namespace mirel::test
