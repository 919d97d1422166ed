// Images of every format that the engine's record names, with odd sizes and padded rows, read from
// the input. Each plane is a buffer of exactly the bytes that the record lets the library read.
#pragma once

#include <array>

#include "fuzz/fuzz_input.h"
#include "fuzz/pictures.h"
#include "mirel/types.h"

namespace mirel::fuzz {

inline constexpr std::array<ImageFormat, 17> kEngineFormats = {
    FORMAT_YUV444,   FORMAT_YUV444P, FORMAT_YUYV,     FORMAT_UYVY,     FORMAT_YVYU,
    FORMAT_YUV422SP, FORMAT_YUV422P, FORMAT_NV12,     FORMAT_NV21,     FORMAT_YUV420P,
    FORMAT_GRAY8,    FORMAT_RGB24,   FORMAT_RGB32_V3, FORMAT_RGB32_V4, FORMAT_RGB24_V9,
    FORMAT_RGB32_VB, FORMAT_RGB32_VC};

// Up to this on either side, so that a run stays fast.
inline constexpr int kLargestSide = 256;

class EngineImageInput {
 public:
  // Reads the format, the sides, the padding of each plane and the pixels.
  explicit EngineImageInput(FuzzInput& input);
  EngineImageInput(const EngineImageInput&) = delete;
  EngineImageInput& operator=(const EngineImageInput&) = delete;

  EngineImage* record() { return &image_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }

 private:
  EngineImage image_{};
  PlaneMemory memory_;
};

// What SeedWriter must write for EngineImageInput to read an image of this format and size with
// unpadded rows, a cartoon face in the middle where the format has a luma plane.
void PutEngineImage(SeedWriter& seed, int formatIndex, int width, int height);

}  // namespace mirel::fuzz
