// The detector over hostile parameters and frame sequences: stills and video, any layout and
// size from frame to frame, parameters changed between frames, progress that cancels.
#include "fuzz/canceller.h"
#include "fuzz/detector_input.h"
#include "fuzz/fuzz_heap.h"
#include "mirel/detector.h"

namespace mirel::fuzz {
namespace {

// Bounds the operations on one detector, so a long input can't stretch a run.
constexpr int kMaxOperations = 12;

// Reads every field of every face, so that a face record out of bounds shows.
void WalkFaces(FaceDetector* detector) {
  int64_t sum = 0;
  // Null asks for the first face, and each face then leads to the next until null comes back.
  for (DetectorFace* face = detector->ops->nextFace(detector, nullptr); face != nullptr;
       face = detector->ops->nextFace(detector, face)) {
    sum += face->box.x + face->box.width + face->angle + face->confidence + face->view +
           face->eyeCentres[3] + face->eyes[1].height + face->quality[3];
  }
  if (const DetectorFace* primary = detector->ops->getPrimaryFace(detector)) sum += primary->id;
  static_cast<void>(sum);
}

void Detect(FaceDetector* detector, FuzzInput& input, bool withTiming) {
  // Owns the pixels, plane list and extension that the record points to, so it has to stay in
  // scope through the detection.
  const FrameInput frame(input);
  Canceller canceller = {input.TakeInRange(0, 40)};
  if (withTiming) {
    DetectorFrameInfo info = {};
    info.frameTime = input.Take<uint16_t>();
    info.interval = input.Take<uint8_t>();
    // True for 6 of the 256 byte values.
    info.unsupported = input.Take<uint8_t>() >= 250;
    // The fields of info are read before this flag, so withholding the record doesn't shift the
    // rest of the input.
    const DetectorFrameInfo* given = input.TakeBool() ? &info : nullptr;
    detector->ops->detectEx(detector, frame.record(), Canceller::Call, &canceller, given);
  } else {
    detector->ops->detect(detector, frame.record(), Canceller::Call, &canceller);
  }
  WalkFaces(detector);
}

void RunOperation(FaceDetector* detector, FuzzInput& input) {
  // Remainders 0 to 2 all detect, so frames make up three of the seven choices; 6 falls to the
  // default.
  switch (input.Take<uint8_t>() % 7) {
    case 0:
    case 1: Detect(detector, input, false); break;
    case 2: Detect(detector, input, true); break;
    case 3: {
      // Holds the angle list that params.angles may point to, so it must live through the call.
      ParamsInput params;
      TakeParams(input, params);
      detector->ops->setParameters(detector, input.TakeBool() ? &params.params : nullptr);
      break;
    }
    case 4: detector->ops->dropFaces(detector); break;
    case 5:
      detector->ops->setPrimaryFaceMode(detector, input.TakeInRange(0, 3));
      // Walks again without a new frame, so that the faces are also read right after a change of
      // mode.
      WalkFaces(detector);
      break;
    default: {
      uint32_t out = 1;
      detector->ops->unsupportedQuery(detector, input.Take<uint32_t>(), &out);
      break;
    }
  }
}

}  // namespace
}  // namespace mirel::fuzz

// Reads the creation parameters, the flag that passes or withholds them, then up to kMaxOperations
// operations on one detector, whose state carries over from each to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel::fuzz;
  FuzzHeap heap;
  FuzzInput input({data, size});
  ParamsInput params;
  TakeParams(input, params);
  FaceDetector* detector = nullptr;
  // A negative status ends the run without a call to destroy.
  if (HyDetectorCreate(&heap, input.TakeBool() ? &params.params : nullptr, &detector) < 0) return 0;
  for (int i = 0; i < kMaxOperations && !input.empty(); ++i) RunOperation(detector, input);
  detector->ops->destroy(detector);
  return 0;
}
