// The engine over hostile photographs: every format with odd sizes and strides, faces whose boxes,
// eyes and edited points may lie anywhere, and configurations with any levels, in any order.
#include "fuzz/engine_image.h"
#include "fuzz/engine_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel::fuzz;
  FuzzHeap heap;
  FuzzInput input({data, size});
  EngineImageInput image(input);
  RunEngine(input, heap, image.record(), FaceSource::kEither);
  return 0;
}
