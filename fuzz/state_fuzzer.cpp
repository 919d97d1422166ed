// State blobs as outside input. The target closes each input with the digest that the blob format
// asks for, so that the parser and its checks see the damage, then beautifies a picture with
// whatever analysis the engine took in.
#include <vector>

#include "engine/blob/digest.h"
#include "fuzz/engine_image.h"
#include "fuzz/fuzz_heap.h"
#include "fuzz/image_input.h"
#include "fuzz/state_round_trip.h"
#include "mirel/engine.h"

namespace mirel::fuzz {
namespace {

// Bit 0 of the first byte: keep the blob's size word as the input has it. Otherwise it is set
// right, so that the parts are read.
constexpr uint8_t kKeepSize = 1;

// The input's blob, its size word mended unless asked otherwise, and closed by its digest.
std::vector<uint8_t> SealedBlob(std::span<const uint8_t> content, bool keepSize) {
  std::vector<uint8_t> blob(content.begin(), content.end());
  blob.resize(content.size() + sizeof(Digest));
  const uint32_t size = blob.size();
  if (!keepSize && content.size() >= 4) {
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<uint8_t>(size >> 8 * i);
  }
  const Digest digest =
      ComputeDigest(content.empty() ? content : std::span(blob).first(content.size()));
  std::ranges::copy(digest, blob.end() - sizeof(Digest));
  return blob;
}

void ImportAndUse(FuzzInput& input, Engine* engine) {
  const bool keepSize = (input.Take<uint8_t>() & kKeepSize) != 0;
  const uint32_t reference = input.Take<uint16_t>();
  const EngineConfiguration configuration = TakeConfiguration(input);
  EngineImageInput image(input);
  std::vector<uint8_t> blob = SealedBlob(input.TakeBytes(input.size()), keepSize);

  EngineFace* faces = nullptr;
  int32_t count = 0;
  if (engine->ops->importState(engine, blob.data(), blob.size(), reference, &faces, &count) !=
      STATUS_OK) {
    return;
  }
  ZelProcess(engine, image.record(), faces, count, &configuration);
  CheckStateRoundTrip(engine, reference, faces, count);
  ZelDestroyFaceSet(engine, faces, count);
}

}  // namespace
}  // namespace mirel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirel::fuzz::FuzzHeap heap;
  Engine* engine = nullptr;
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) return 0;
  mirel::fuzz::FuzzInput input({data, size});
  mirel::fuzz::ImportAndUse(input, engine);
  ZelDestroy(engine);
  return 0;
}
