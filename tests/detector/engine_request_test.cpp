// The engine's face detection request: its checks, its copy, and the faces it hands out.
#include <vector>

#include "engine/engine.h"
#include "mirel/engine.h"
#include "state/beautifier.h"
#include "support/frame.h"
#include "tests/testing.h"

namespace mirel {
namespace {

class DetectionRequest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZelEngineCreate2(&heap_, &engine_), STATUS_OK); }
  void TearDown() override { ZelDestroy(engine_); }

  uint32_t flags() const { return static_cast<EngineObject*>(engine_)->operationFlags; }

  support::TestHeap heap_;
  Engine* engine_ = nullptr;
};

support::Picture Textured(int width, int height) {
  support::Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>((x * 37 + y * 11) % 200 + 20);
      picture.at(x, y) = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)};
    }
  }
  return picture;
}

TEST_F(DetectionRequest, ChecksItsArgumentsBeforeItCountsAsRun) {
  support::Frame small(Textured(80, 63));
  support::Frame square(Textured(64, 64));
  EngineFace* faces = nullptr;
  int32_t count = 0;
  EXPECT_EQ(ZelDetectFaces(engine_, nullptr, &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), nullptr, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), &faces, nullptr), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(engine_, small.image(), &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelDetectFaces(nullptr, square.image(), &faces, &count), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(flags() & kRanDetectFaces, 0u);

  EXPECT_EQ(ZelDetectFaces(engine_, square.image(), &faces, &count), STATUS_NOT_APPLICABLE);
  EXPECT_EQ(flags() & kRanDetectFaces, uint32_t{kRanDetectFaces});
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(DetectionRequest, TakesTheDetectorsFormatsAndRefusesTheOthers) {
  const struct {
    ImageFormat format;
    int32_t status;
  } cases[] = {
      {FORMAT_YUYV, STATUS_NOT_APPLICABLE},     {FORMAT_UYVY, STATUS_NOT_APPLICABLE},
      {FORMAT_NV12, STATUS_NOT_APPLICABLE},     {FORMAT_NV21, STATUS_NOT_APPLICABLE},
      {FORMAT_YUV420P, STATUS_NOT_APPLICABLE},  {FORMAT_YUV422P, STATUS_NOT_APPLICABLE},
      {FORMAT_GRAY8, STATUS_NOT_APPLICABLE},    {FORMAT_RGB24, STATUS_NOT_APPLICABLE},
      {FORMAT_RGB32_V4, STATUS_NOT_APPLICABLE}, {FORMAT_YUV422SP, STATUS_BAD_ARGUMENT},
      {FORMAT_YUV444P, STATUS_BAD_ARGUMENT},
  };
  // Large enough to be reduced: 640 x 480 is scanned at 320 x 240.
  const support::Picture picture = Textured(640, 480);
  for (const auto& c : cases) {
    support::Frame frame(picture, c.format);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    EXPECT_EQ(ZelDetectFaces(engine_, frame.image(), &faces, &count), c.status)
        << support::FormatName(c.format);
    EXPECT_EQ(faces, nullptr);
  }
}

TEST(DetectionRequestMemory, SurvivesEachFailedAllocation) {
  const support::Frame frame(Textured(200, 150), FORMAT_NV21);
  for (int n = 0;; ++n) {
    support::TestHeap heap;
    Engine* engine = nullptr;
    ASSERT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
    const size_t before = heap.liveBlocks();
    heap.FailAt(n);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    const int32_t status = ZelDetectFaces(engine, frame.image(), &faces, &count);
    const bool refused = heap.refusals() > 0;
    EXPECT_TRUE(status == STATUS_NOT_APPLICABLE || (refused && status == STATUS_OUT_OF_MEMORY))
        << n << ": " << status;
    EXPECT_EQ(heap.liveBlocks(), before) << n;
    ZelDestroy(engine);
    if (!refused) break;
  }
}

}  // namespace
}  // namespace mirel
