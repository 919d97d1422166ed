// Decodes the compressed make-up templates of image/resource_table.h.
//
// A stored template is a 32-bit tag, the 32-bit length of its code stream, and that stream
// (image/lzw.h). It decodes to four 32-bit words (width, height, whether there is an image plane,
// whether there is a mask plane) and the planes, without padding. Words are little-endian.
#pragma once

#include <cstdint>
#include <span>

#include "base/heap.h"
#include "base/status.h"
#include "image/plane.h"

namespace mirel {

inline constexpr uint32_t kCompressedBlobTag = 2;

// A stored template, from its tag on.
using ResourceRecord = std::span<const uint8_t>;

struct DecodedTemplate {
  GrayView image;  // Without data when the template lacks the plane.
  GrayView mask;
  HeapArray<uint8_t> bytes;  // What the two look at.
};

// kOutOfMemory, or kBadRecord for damaged data. `decoded` is written on success only.
Status DecodeResource(Heap& heap, ResourceRecord record, DecodedTemplate& decoded);

}  // namespace mirel
