// A detector with the engine's parameters, or the given flags, on a heap that finds leaks.
#pragma once

#include <cstdint>
#include <vector>

#include "detector/detector.h"
#include "tests/testing.h"

namespace mirel::detector {

class WithDetector : public testing::Test {
 protected:
  explicit WithDetector(uint32_t flags = 0x822) : flags_(flags) {}

  void SetUp() override { Create(); }
  void TearDown() override { Destroy(); }

  // A new detector in place of the last.
  void Create() {
    Destroy();
    FaceDetectorParams params = {};
    params.size = sizeof(params);
    params.flags = flags_;
    ASSERT_EQ(HyDetectorCreate(&heap_, &params, &handle_), STATUS_OK);
  }

  void Destroy() {
    if (handle_ != nullptr) handle_->ops->destroy(handle_);
    handle_ = nullptr;
  }

  FaceDetectorObject& detector() { return ObjectOf(*handle_); }

  // Prepares a grey frame whose pixel (x, y) is luma(x, y).
  template <typename Luma>
  void PrepareGrey(int width, int height, Luma luma) {
    pixels_.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels_[size_t(y) * width + x] = luma(x, y);
    }
    image_ = {.size = sizeof(DetectorImage),
              .width = width,
              .height = height,
              .stride = width,
              .format = DETECTOR_FORMAT_GRAY8,
              .data = pixels_.data()};
    ASSERT_EQ(PrepareFrame(detector(), image_, nullptr, nullptr), Status::kOk);
  }

  support::TestHeap heap_;
  FaceDetector* handle_ = nullptr;
  std::vector<uint8_t> pixels_;
  DetectorImage image_ = {};

 private:
  uint32_t flags_;
};

}  // namespace mirel::detector
