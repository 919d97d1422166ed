// A detector with the engine's parameters, on a heap that finds leaks.
#pragma once

#include "detector/detector.h"
#include "tests/testing.h"

namespace mirel::detector {

class WithDetector : public testing::Test {
 protected:
  void SetUp() override {
    FaceDetectorParams params = {};
    params.size = sizeof(params);
    params.flags = 0x822;
    ASSERT_EQ(HyDetectorCreate(&heap_, &params, &handle_), STATUS_OK);
  }
  void TearDown() override { handle_->ops->destroy(handle_); }

  FaceDetectorObject& detector() { return ObjectOf(*handle_); }

  support::TestHeap heap_;
  FaceDetector* handle_ = nullptr;
};

}  // namespace mirel::detector
