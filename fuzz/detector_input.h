// Detector parameters and frames as a hostile caller may hand them over, and their seeds.
#pragma once

#include <array>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/pictures.h"
#include "mirel/detector.h"

namespace mirel::fuzz {

// Up to this on either side of a frame.
inline constexpr int kLargestFrameSide = 240;

// The parameter record with its angle list, which lives as long as this does.
struct ParamsInput {
  FaceDetectorParams params = {};
  std::array<int16_t, 20> angles = {};
};

void TakeParams(FuzzInput& input, ParamsInput& taken);
void PutParams(SeedWriter& seed, const FaceDetectorParams& params);

// A frame of one of the seventeen layouts, odd sizes, padded or upward rows, an extension record
// and plane fields, in buffers of exactly the bytes that the record describes.
class FrameInput {
 public:
  explicit FrameInput(FuzzInput& input);
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;

  const DetectorImage* record() const { return &image_; }

 private:
  void Lay(FuzzInput& input, std::span<PlaneLayout> planes, int& count);

  DetectorImage image_ = {};
  PlaneMemory memory_;
  const void* list_[3] = {};
  std::array<uint32_t, 14> extension_ = {};
};

// A frame of this layout and size with unpadded rows and a cartoon face at (x, y).
void PutFrame(SeedWriter& seed, uint32_t format, int width, int height, int x, int y, int side);

}  // namespace mirel::fuzz
