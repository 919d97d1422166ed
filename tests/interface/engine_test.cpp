// The engine's life through the C interface: its factories, its heap, its orientation and its log.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "mirel/engine.h"
#include "platform/log.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// The lines that the calls of its lifetime log.
class CapturedLog {
 public:
  CapturedLog() : listener_(&Hear, this) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void Hear(void* self, int priority, const char* tag, const char* line) {
    EXPECT_EQ(priority, 6);
    EXPECT_STREQ(tag, "zel");
    static_cast<CapturedLog*>(self)->lines_.push_back(line);
  }

  LogListener listener_;
  std::vector<std::string> lines_;
};

const EngineObject& Object(const Engine* engine) {
  return *static_cast<const EngineObject*>(engine);
}

TEST(Engine, FactoriesRefuseMissingArgumentsAndLeaveNoEngineBehind) {
  EXPECT_EQ(ZelEngineCreate(nullptr), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelEngineCreate2(nullptr, nullptr), STATUS_BAD_ARGUMENT);

  Engine* engine = reinterpret_cast<Engine*>(&engine);
  EXPECT_EQ(ZelEngineCreate2(nullptr, &engine), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(engine, nullptr);
}

TEST(Engine, LogsOnlyTheConvenienceFactoryAndTheDestructionOfALiveEngine) {
  CapturedLog log;
  ZelDestroy(nullptr);
  EXPECT_TRUE(log.lines().empty());

  Engine* engine = BeautifyZelEngineCreate();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Object(engine).operationFlags, 0u);
  EXPECT_EQ(Object(engine).orientation, 0);
  ZelDestroy(engine);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{" Create Zel Engine success!\n",
                                                   " Destroy Zel Engine sucess! \n"}));
}

TEST(Engine, LivesOnTheCallersHeapWithoutDestroyingIt) {
  test::ExpectSurvivesEachFailedAllocation([](support::TestHeap& heap) {
    Engine* engine = nullptr;
    const int32_t status = ZelEngineCreate2(&heap, &engine);
    EXPECT_EQ(engine == nullptr, status != STATUS_OK);
    ZelDestroy(engine);
    EXPECT_EQ(heap.destroyCalls(), 0);
    return FromCode(status);
  });
}

TEST(Engine, TakesOrientationsFromMinus179To180AndRecordsEveryAttempt) {
  support::TestHeap heap;
  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
  const struct {
    int degrees;
    int32_t status;
    int stored;
  } cases[] = {{181, STATUS_BAD_ARGUMENT, 0},
               {-179, STATUS_OK, -179},
               {180, STATUS_OK, 180},
               {-180, STATUS_BAD_ARGUMENT, 180},
               {INT32_MIN, STATUS_BAD_ARGUMENT, 180},
               {90, STATUS_OK, 90}};
  for (const auto& one : cases) {
    EXPECT_EQ(ZelSetImageOrientation(engine, one.degrees), one.status) << one.degrees;
    EXPECT_EQ(Object(engine).orientation, one.stored) << one.degrees;
    EXPECT_EQ(Object(engine).operationFlags, 0x40u);
  }
  ZelDestroy(engine);
}

TEST(Engine, DestroyingAMissingFaceSetChangesNothing) {
  support::TestHeap heap;
  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
  ZelDestroyFaceSet(engine, nullptr, 3);
  EXPECT_EQ(Object(engine).operationFlags, 0u);
  ZelDestroy(engine);
}

TEST(DefaultHeap, GivesNothingForNoBytesOrForSizesThatWouldWrap) {
  Heap& heap = DefaultHeap();
  for (const uint32_t size : {0u, UINT32_MAX, UINT32_MAX - 16}) {
    EXPECT_EQ(heap.ops->alloc(&heap, size), nullptr) << size;
  }
  void* block = heap.ops->alloc(&heap, 5);
  ASSERT_NE(block, nullptr);
  heap.ops->free(&heap, block);
  heap.ops->free(&heap, nullptr);
}

}  // namespace
}  // namespace mirel
