// A photograph in any of the engine's formats, read from the input: a header, the bytes that steer
// the engine, then the R G B bytes of the pixels, so that mutations reach both.
#pragma once

#include <optional>

#include "fuzz/fuzz_input.h"
#include "support/frame.h"

namespace mirel::fuzz {

// Up to this on either side; the detector shrinks larger pictures to it anyway.
inline constexpr int kLargestPhotoSide = 320;

struct PhotoInput {
  std::optional<support::Frame> frame;  // Padded rows of exactly their size, in each plane.
  FuzzInput steering;                   // What the rest of the run reads.
};

// Pixels that the input lacks are mid grey.
PhotoInput TakePhoto(FuzzInput& input);

// The header, the steering bytes and the pixels of this picture.
void PutPhoto(SeedWriter& seed, int formatIndex, int padding, const support::Picture& picture,
              std::span<const uint8_t> steering);

}  // namespace mirel::fuzz
