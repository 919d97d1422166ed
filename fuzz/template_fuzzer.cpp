// The template decoder over damaged records: whatever it accepts must lie inside what it decoded.
#include "fuzz/fuzz_heap.h"
#include "image/template_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel;
  fuzz::FuzzHeap heap;
  {
    DecodedTemplate decoded;
    if (DecodeResource(heap, {data, size}, decoded) != Status::kOk) return 0;
    for (const GrayView& plane : {decoded.image, decoded.mask}) {
      if (plane.data == nullptr || plane.width < 1 || plane.height < 1) continue;
      const ptrdiff_t first = plane.data - decoded.bytes.data();
      const ptrdiff_t end = first + (plane.height - 1) * plane.stride + plane.width;
      if (first < 0 || plane.stride < plane.width || end > decoded.bytes.size()) __builtin_trap();
    }
  }
  return 0;
}
