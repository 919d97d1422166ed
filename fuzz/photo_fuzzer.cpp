// The engine over photographs in every format, with the faces that detection finds in them: their
// analysis and points moved after it, processing with any levels, recommendation, preprocessing,
// grades and the state, in any order.
#include "fuzz/engine_run.h"
#include "fuzz/photo_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel::fuzz;
  FuzzHeap heap;
  FuzzInput input({data, size});
  PhotoInput photo = TakePhoto(input);
  RunEngine(photo.steering, heap, photo.frame->image(), FaceSource::kDetection);
  return 0;
}
