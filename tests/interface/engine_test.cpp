// The engine's life through the C interface: its factories, its heap, its orientation, its log and
// the formats that each call takes.
#include <array>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/faces.h"
#include "mirel/engine.h"
#include "platform/log.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// The lines that the calls of its lifetime log.
class CapturedLog {
 public:
  // The listener carries this object's address as its context, which comes back to Hear as `self`.
  CapturedLog() : listener_(&Hear, this) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Static, because the listener takes a plain function and a context pointer. The checks on
  // priority and tag run for each line heard, so a test that only compares texts covers them too.
  static void Hear(void* self, int priority, const char* tag, const char* line) {
    EXPECT_EQ(priority, 6);
    EXPECT_STREQ(tag, "zel");
    static_cast<CapturedLog*>(self)->lines_.push_back(line);
  }

  LogListener listener_;
  std::vector<std::string> lines_;
};

// Opens the opaque handle of the C interface to reach fields that it has no getter for here. The
// cast is unchecked, so the pointer must come from one of the factories.
const EngineObject& Object(const Engine* engine) {
  return *static_cast<const EngineObject*>(engine);
}

TEST(Engine, FactoriesRefuseMissingArgumentsAndLeaveNoEngineBehind) {
  EXPECT_EQ(ZelEngineCreate(nullptr), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelEngineCreate2(nullptr, nullptr), STATUS_BAD_ARGUMENT);

  // The variable starts at an address that is not null, so the null found afterwards must have
  // been written by the refusing factory.
  Engine* engine = reinterpret_cast<Engine*>(&engine);
  EXPECT_EQ(ZelEngineCreate2(nullptr, &engine), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(engine, nullptr);
}

TEST(Engine, LogsOnlyTheConvenienceFactoryAndTheDestructionOfALiveEngine) {
  CapturedLog log;
  // Destroying null must come before the engine is created, while the log is still empty, to show
  // that it adds no line.
  ZelDestroy(nullptr);
  EXPECT_TRUE(log.lines().empty());

  Engine* engine = BeautifyZelEngineCreate();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Object(engine).operationFlags, 0u);
  EXPECT_EQ(Object(engine).orientation, 0);
  ZelDestroy(engine);
  // The whole list is compared, texts with their spelling, spaces and newlines, so an additional
  // line from creation or destruction would fail as well.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{" Create Zel Engine success!\n",
                                                   " Destroy Zel Engine sucess! \n"}));
}

TEST(Engine, LivesOnTheCallersHeapWithoutDestroyingIt) {
  test::ExpectSurvivesEachFailedAllocation([](support::TestHeap& heap) {
    Engine* engine = nullptr;
    const int32_t status = ZelEngineCreate2(&heap, &engine);
    // The pointer and the status must agree: there is an engine exactly when the status is
    // STATUS_OK. After a failure the next call therefore destroys null.
    EXPECT_EQ(engine == nullptr, status != STATUS_OK);
    ZelDestroy(engine);
    // The caller lent the heap and still owns it, so destroying the engine must not destroy the
    // heap.
    EXPECT_EQ(heap.destroyCalls(), 0);
    return FromCode(status);
  });
}

TEST(Engine, TakesOrientationsFromMinus179To180AndRecordsEveryAttempt) {
  support::TestHeap heap;
  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
  // The cases depend on their order, since a refused value leaves the one before it: 181 leaves
  // the initial 0, and -180 leaves the 180 just stored. INT32_MIN is there because its negation
  // does not fit in an int, which would defeat a check made on the absolute value.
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
    // The flag is expected from the first case on, although that one is refused: it records the
    // attempt, not the success.
    EXPECT_EQ(Object(engine).operationFlags, 0x40u);
  }
  ZelDestroy(engine);
}

TEST(Engine, DestroyingAMissingFaceSetChangesNothing) {
  support::TestHeap heap;
  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate2(&heap, &engine), STATUS_OK);
  // The count of 3 does not match the missing array, so the null pointer alone must decide that
  // there is nothing to do.
  ZelDestroyFaceSet(engine, nullptr, 3);
  EXPECT_EQ(Object(engine).operationFlags, 0u);
  ZelDestroy(engine);
}

TEST(DefaultHeap, GivesNothingForNoBytesOrForSizesThatWouldWrap) {
  Heap& heap = DefaultHeap();
  // Any bookkeeping added to a size near the maximum could wrap: UINT32_MAX - 16 plus 17 bytes is
  // 0 in 32 bits, and a tiny block would pass for a huge one.
  for (const uint32_t size : {0u, UINT32_MAX, UINT32_MAX - 16}) {
    EXPECT_EQ(heap.ops->alloc(&heap, size), nullptr) << size;
  }
  void* block = heap.ops->alloc(&heap, 5);
  ASSERT_NE(block, nullptr);
  heap.ops->free(&heap, block);
  heap.ops->free(&heap, nullptr);
}

// What each call gives for an image of each format that types.h names, and for one it does not:
// detection, the recommendation and the rest, as mirel/engine.h lists them.
TEST(Engine, TakesTheFormatsThatItsHeaderNamesForEachCall) {
  constexpr int kSide = 128;
  // This and kUnknown are the same status. The two names tell a reader of the table why a call
  // refuses, but the comparison cannot tell them apart.
  constexpr int kDetectionRefuses = STATUS_BAD_ARGUMENT;
  constexpr int kNotSupported = STATUS_NOT_SUPPORTED;
  constexpr int kUnknown = STATUS_BAD_ARGUMENT;  // Planes that the library does not know.
  constexpr int kTaken = STATUS_OK;              // Anything but the two refusals.
  struct Case {
    ImageFormat format;
    int detection;
    int recommendation;
    int analysis;
    int others;  // ZelProcess, ZelPreprocess, ZelComputeExposureAndWBGrades.
  };
  constexpr Case kCases[] = {
      {FORMAT_YUV444, kDetectionRefuses, kTaken, kNotSupported, kNotSupported},
      {FORMAT_YUV444P, kDetectionRefuses, kTaken, kTaken, kTaken},
      {FORMAT_YUYV, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_UYVY, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_YVYU, kDetectionRefuses, kUnknown, kUnknown, kNotSupported},
      {FORMAT_YUV422SP, kDetectionRefuses, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_YUV422P, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_NV12, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_NV21, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_YUV420P, kTaken, kTaken, kTaken, kTaken},
      {FORMAT_GRAY8, kTaken, kTaken, kNotSupported, kNotSupported},
      {FORMAT_RGB24, kTaken, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_RGB32_V3, kDetectionRefuses, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_RGB32_V4, kTaken, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_RGB24_V9, kDetectionRefuses, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_RGB32_VB, kDetectionRefuses, kNotSupported, kNotSupported, kNotSupported},
      {FORMAT_RGB32_VC, kDetectionRefuses, kNotSupported, kNotSupported, kNotSupported},
      {0x20000009, kDetectionRefuses, kUnknown, kUnknown, kNotSupported},
  };
  // A status that says the image was taken becomes kTaken.
  const auto judged = [](int status) {
    // The picture is flat grey, so a call may well end in another status than STATUS_OK; only the
    // two refusals speak about the format.
    return status == STATUS_BAD_ARGUMENT || status == STATUS_NOT_SUPPORTED ? status : kTaken;
  };

  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate(&engine), STATUS_OK);
  for (const Case& c : kCases) {
    // Three planes of four bytes a pixel serve every format.
    std::array<std::vector<uint8_t>, 3> planes;
    EngineImage image = {c.format, kSide, kSide, {}};
    for (int i = 0; i < 3; ++i) {
      // One plane holds 4 * 128 * 128 = 65536 bytes in rows of 512.
      planes[i].assign(4 * kSide * kSide, 128);
      image.planes[i] = {4 * kSide, planes[i].data()};
    }
    // The face lies wholly inside the 128 by 128 picture, with the eyes 14 columns to either side
    // of its centre at column 64.
    const EngineFace face = {.id = 1,
                             .rect = {32, 32, 64, 64},
                             .leftEye = {50, 56},
                             .rightEye = {78, 56},
                             .mouth = {64, 84}};
    EngineFace* found = nullptr;
    int32_t count = 0;
    EXPECT_EQ(judged(ZelDetectFaces(engine, &image, &found, &count)), c.detection) << c.format;
    // When detection refuses, `found` may still be null with a count of 0, which this call
    // accepts.
    ZelDestroyFaceSet(engine, found, count);

    // The two calls below may attach point arrays to the face, so they get a copy and `face` stays
    // without arrays for the calls after them.
    EngineFace faces[] = {face};
    EngineConfiguration configuration = {};
    EXPECT_EQ(judged(ZelGetRecommendedConfigurations(engine, &image, faces, 1, &configuration)),
              c.recommendation)
        << c.format;
    EXPECT_EQ(judged(ZelAnalyzeFaces(engine, &image, faces, 1)), c.analysis) << c.format;
    // The face itself lies on the stack, so only its point arrays go back to the heap. It has to
    // happen in each round, before `faces` goes out of scope.
    ReleasePointArrays(*Object(engine).heap, faces);  // Which both calls may have given it.

    EngineFace processed = face;
    // The assignment replaces the whole configuration and zeroes the fields it does not name, so
    // nothing of the recommendation reaches ZelProcess.
    configuration = {.skinSmoothingLevel = 100, .skinSmoothingMode = 1, .skinSmoothingType = 1};
    EXPECT_EQ(judged(ZelProcess(engine, &image, &processed, 1, &configuration)), c.others)
        << c.format;
    const PreprocessConfig strengths = {160, 160};
    EXPECT_EQ(judged(ZelPreprocess(engine, &image, &face, 1, &strengths)), c.others) << c.format;
    int32_t exposure = 0;
    int32_t whiteBalance = 0;
    EXPECT_EQ(
        judged(ZelComputeExposureAndWBGrades(engine, &image, &face, 1, &exposure, &whiteBalance)),
        c.others)
        << c.format;
  }
  ZelDestroy(engine);
}

}  // namespace
}  // namespace mirel
