/*
 * Runs the beautifier end to end on labelled studio faces and small synthetic frames, then
 * compares pixels, return status, per-feature statuses and progress calls. A typical test copies a
 * Portrait's original frame, processes the copy and sets it against the original. Some tests go
 * through the engine, which takes the configuration with the call; others call the beautifier
 * directly, and there the parameters must be set beforehand, as they stay in the beautifier
 * between calls. The direct path also copies out the status record before releasing it, so results
 * can be read after the call.
 */
#include <algorithm>
#include <vector>

#include "beautifier/operations.h"
#include "engine/configuration.h"
#include "engine/faces.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::ConfigurationWith;
using support::Frame;
using support::kAllFeatures;
using support::kBeautifierFormats;
using support::LabelledPicture;
using support::Picture;
using support::Portrait;

constexpr int kLevel = 160;

// A studio face about 400 pixels wide, analysed from its labelled points.
const LabelledPicture& Sitter() {
  // Loaded on the first call and shared by the tests after that, so REQUIRE_PHOTOGRAPHS can run
  // before any file is read. Tests that need another size derive a new picture from it.
  static const LabelledPicture sitter = support::LoadStudio("008-smiling").Transformed(0.3);
  return sitter;
}

HeapArray<BeautifierFace> BeautifierFacesOf(const Portrait& portrait) {
  return BuildBeautifierFaces(DefaultHeap(), portrait.faces(),
                              SizeOf(*portrait.original().image()));
}

// Processing straight through the beautifier, with its status record and progress.
struct Outcome {
  Status status;
  std::vector<FeatureStatus> statuses;
};

// A null callback runs without progress reports. The statuses are copied because the record has to
// go back through its own release function, after which it can't be read.
Outcome ProcessDirectly(Beautifier& beautifier, Frame& frame, std::span<BeautifierFace> faces,
                        ProgressCallback callback = nullptr, void* data = nullptr) {
  StatusReport* report = nullptr;
  const Status status = BeautifierProcess(beautifier, nullptr, nullptr, frame.image(), faces.data(),
                                          faces.size(), &report, callback, data);
  Outcome run = {status};
  if (report != nullptr) {
    run.statuses.assign(report->status, report->status + FEATURE_COUNT);
    report->ops->release(report);
  }
  return run;
}

void SetParams(Beautifier& beautifier, const EngineConfiguration& configuration,
               uint32_t paramsFlags = PARAMS_WHOLE_IMAGE | PARAMS_SMALL_FACES) {
  BeautifierParams params = ToParams(configuration);
  params.flags = paramsFlags;
  ASSERT_EQ(BeautifierSetParameters(beautifier, &params), Status::kOk);
}

std::vector<FeatureStatus> AllStatuses(FeatureStatus status) {
  return std::vector<FeatureStatus>(FEATURE_COUNT, status);
}

TEST(Pipeline, WithEveryLevelAtZeroLeavesEveryFormatAsItWasToTheByte) {
  REQUIRE_PHOTOGRAPHS();
  for (const ImageFormat format : kBeautifierFormats) {
    SCOPED_TRACE(support::FormatName(format));
    const Portrait portrait(Sitter(), format, Portrait::Faces::kLabelled, DefaultHeap(), 5);
    const EngineConfiguration nothing = ConfigurationWith(0, 0);
    // A count of 0 is passed with a valid face pointer, so the count alone has to decide that
    // there are no faces.
    for (const int count : {0, 1}) {
      Frame frame = portrait.original();
      ASSERT_EQ(
          ZelProcess(portrait.engine(), frame.image(), portrait.faces().data(), count, &nothing),
          STATUS_OK);
      EXPECT_TRUE(frame == portrait.original()) << count << " faces";
    }
  }
}

TEST(Pipeline, GivesTheSamePictureWithPaddedRowsAndForNv21AsForNv12) {
  REQUIRE_PHOTOGRAPHS();
  const EngineConfiguration everything = ConfigurationWith(kAllFeatures, kLevel);
  const auto processed = [&](ImageFormat format, int padding) {
    const Portrait portrait(Sitter(), format, Portrait::Faces::kLabelled, DefaultHeap(), padding);
    Frame frame = portrait.original();
    EXPECT_FALSE(IsError(portrait.Process(frame, everything)));
    EXPECT_TRUE(frame.IsPaddingIntact());
    // Without this, two pictures that were both left untouched would match below and the test
    // would pass for nothing.
    EXPECT_FALSE(frame == portrait.original());
    return frame.ToPicture();
  };
  for (const ImageFormat format : kBeautifierFormats) {
    // Slow builds keep NV21, which the NV12 comparison hangs on, and one planar format.
    if (test::kSlowBuild && format != FORMAT_NV21 && format != FORMAT_YUV420P) continue;
    SCOPED_TRACE(support::FormatName(format));
    const Picture plain = processed(format, 0);
    EXPECT_TRUE(processed(format, 7).pixels == plain.pixels);
    // The two formats hold the same samples and differ in the order of the chroma bytes, so that
    // order must not show in the result.
    if (format == FORMAT_NV21) {
      EXPECT_TRUE(processed(FORMAT_NV12, 0).pixels == plain.pixels);
    }
  }
}

TEST(Pipeline, RecordsAStatusForEachFeatureAndCombinesThem) {
  REQUIRE_PHOTOGRAPHS();
  const Portrait portrait(Sitter());
  Beautifier& beautifier = portrait.beautifier();
  auto faces = BeautifierFacesOf(portrait);
  // One frame serves the runs up to the twins, which must leave it alone. The run with ids 0 and 5
  // may change it, so it is copied afresh after that.
  Frame frame = portrait.original();

  SetParams(beautifier, ConfigurationWith(0, 0));
  Outcome run = ProcessDirectly(beautifier, frame, faces.span());
  EXPECT_EQ(run.status, Status::kOk);
  EXPECT_EQ(run.statuses, AllStatuses(STATUS_NOT_REQUESTED));

  // Without faces, and not asked to work on the whole picture.
  SetParams(beautifier, ConfigurationWith(FEATURE_SKIN_SMOOTHING | FEATURE_SKIN_TONING, kLevel), 0);
  run = ProcessDirectly(beautifier, frame, {});
  EXPECT_EQ(run.status, Status::kPartlyApplied);
  std::vector<FeatureStatus> expected = AllStatuses(STATUS_NOT_REQUESTED);
  // A status sits at the bit number of its feature: the two features asked for are bits 0 and 3.
  expected[0] = expected[3] = STATUS_NOT_APPLICABLE;
  EXPECT_EQ(run.statuses, expected);
  EXPECT_TRUE(frame == portrait.original());

  // Repeated ids are refused before a pixel changes; a lone 0 among others is not repeated.
  SetParams(beautifier, ConfigurationWith(kAllFeatures, kLevel));
  BeautifierFace twins[] = {faces[0], faces[0]};
  EXPECT_EQ(ProcessDirectly(beautifier, frame, twins).status, Status::kBadArgument);
  EXPECT_TRUE(frame == portrait.original());
  twins[0].id = 0;
  twins[1].id = 5;
  EXPECT_FALSE(IsError(ProcessDirectly(beautifier, frame, twins).status));

  // Each feature that ran says how it went; slimming is the one that may not exist yet.
  frame = portrait.original();
  run = ProcessDirectly(beautifier, frame, faces.span());
  EXPECT_FALSE(IsError(run.status));
  for (int i = 0; i < FEATURE_COUNT; ++i) {
    if (1 << i == FEATURE_FACE_SLIMMING) continue;
    EXPECT_EQ(run.statuses[i], STATUS_OK) << "feature " << (1 << i);
  }
}

// The configuration's word is taken by its low byte, and so is the type that smoothing is given.
TEST(Pipeline, SmoothsWithTheTypeOfTheLowByte) {
  REQUIRE_PHOTOGRAPHS();
  const Portrait portrait(Sitter());
  EngineConfiguration configuration = ConfigurationWith(FEATURE_SKIN_SMOOTHING, kLevel);
  configuration.skinSmoothingType = 1;
  const Frame typeOne = portrait.Processed(configuration);
  // 257 is 0x101 and its low byte is 1, so the picture must equal the one smoothed with type 1.
  configuration.skinSmoothingType = 257;
  Frame frame = portrait.original();
  EXPECT_EQ(portrait.Process(frame, configuration), Status::kOk);
  EXPECT_FALSE(frame == portrait.original());
  EXPECT_TRUE(frame == typeOne);
}

// Answers the progress calls, and notes them.
struct Listener {
  int cancelAt = -1;  // The kind of call to answer with a stop.
  std::vector<std::pair<int, int>> calls;

  // The call is noted before it is answered, so the one that stops the work is in the list too. A
  // result of 1 asks for the stop, 0 lets the work go on.
  static int32_t Hear(void* self, int32_t kind, int32_t units, int32_t) {
    auto& listener = *static_cast<Listener*>(self);
    listener.calls.emplace_back(kind, units);
    return kind == listener.cancelAt;
  }
};

TEST(Pipeline, AnnouncesItsWorkAndStopsWhenTheCallbackSays) {
  REQUIRE_PHOTOGRAPHS();
  const Portrait portrait(Sitter());
  Beautifier& beautifier = portrait.beautifier();
  auto faces = BeautifierFacesOf(portrait);
  const int workHeight = portrait.original().height() & ~1;  // Smaller than 1024 already.
  SetParams(beautifier, ConfigurationWith(FEATURE_LIPSTICK | FEATURE_SKIN_SMOOTHING, kLevel));

  // -1 matches none of the three kinds, so that round runs to its end.
  for (const int cancelAt : {-1, int{PROGRESS_START}, int{PROGRESS_STEP}, int{PROGRESS_END}}) {
    SCOPED_TRACE(cancelAt);
    Listener listener = {cancelAt};
    Frame frame = portrait.original();
    const Outcome run = ProcessDirectly(beautifier, frame, faces.span(), Listener::Hear, &listener);
    ASSERT_GE(listener.calls.size(), 2u);
    // The announced total is the even work height plus 100: a height of 301 would give 300 + 100 =
    // 400 units.
    EXPECT_EQ(listener.calls.front(), std::pair(int{PROGRESS_START}, workHeight + 100));
    EXPECT_EQ(listener.calls.back(), std::pair(int{PROGRESS_END}, 0));
    // A stop at the last call still counts as cancelled, although no further call follows it.
    EXPECT_EQ(run.status, cancelAt == -1 ? Status::kOk : Status::kCancelled);
    if (cancelAt == PROGRESS_START) {
      EXPECT_EQ(listener.calls.size(), 2u);
      EXPECT_EQ(run.statuses, AllStatuses(STATUS_NOT_REQUESTED));
      EXPECT_TRUE(frame == portrait.original());
    }
    // Smoothing stops at its first report; lipstick, which comes first, is on.
    if (cancelAt == PROGRESS_STEP) {
      EXPECT_EQ(run.statuses[FloorLog2(FEATURE_SKIN_SMOOTHING)], STATUS_CANCELLED);
      EXPECT_EQ(run.statuses[FloorLog2(FEATURE_LIPSTICK)], STATUS_OK);
    }
  }
}

TEST(Pipeline, RefusesImagesThatItCannotSetUpFor) {
  Beautifier beautifier;
  beautifier.heap = &DefaultHeap();
  SetParams(beautifier, ConfigurationWith(FEATURE_SKIN_SMOOTHING, kLevel));

  Frame yvyu(Picture(80, 80), FORMAT_YVYU);
  EXPECT_EQ(ProcessDirectly(beautifier, yvyu, {}).status, Status::kNotSupported);

  // Sides that fit to nothing, in the image or in a work image.
  for (const Size size : {Size{2000, 1}, Size{1, 700}}) {
    Frame thin(Picture(size.width, size.height), FORMAT_YUV444P);
    EXPECT_EQ(ProcessDirectly(beautifier, thin, {}).status, Status::kBadArgument);
  }
  Frame frame(Picture(80, 80), FORMAT_NV21);
  const Frame original = frame;
  // Two have a side of 1, and the third is 82 wide for an image of 80.
  for (const Size size : {Size{1, 40}, Size{40, 1}, Size{82, 40}}) {
    Frame work(Picture(size.width, size.height), FORMAT_YUV444P);
    EXPECT_EQ(BeautifierProcess(beautifier, nullptr, work.image(), frame.image(), nullptr, 0,
                                nullptr, nullptr, nullptr),
              Status::kBadArgument);
  }
  EXPECT_TRUE(frame == original);
}

TEST(Pipeline, SurvivesEachFailedAllocationWithAndWithoutAnEarlierAnalysis) {
  REQUIRE_PHOTOGRAPHS();
  const LabelledPicture small = Sitter().Transformed(0.6);
  const EngineConfiguration everything = ConfigurationWith(kAllFeatures, kLevel);
  for (const bool analysed : {true, false}) {
    SCOPED_TRACE(analysed ? "analysed" : "not analysed");
    // n counts up until a run meets no refused allocation, which means that n has passed the last
    // one. A run that hid a refusal fails the ASSERT below and ends the loop as well.
    for (int n = 0;; n += test::kSlowBuild ? 13 : 1) {
      // Declared before the portrait so that it is destroyed after it, as the portrait's memory
      // comes from here.
      support::TestHeap heap;
      const Portrait portrait(small, FORMAT_NV21, Portrait::Faces::kLabelled, heap);
      if (!analysed) portrait.beautifier().faceRecords = {};
      Frame frame = portrait.original();
      // Armed after the portrait is built, so its set-up can't be refused.
      heap.FailAt(n);
      const Status status = portrait.Process(frame, everything);
      if (heap.refusals() == 0) {
        EXPECT_FALSE(IsError(status));
        break;
      }
      ASSERT_EQ(status, Status::kOutOfMemory) << "allocation " << n;
      EXPECT_TRUE(frame.IsPaddingIntact());
    }
  }
}

}  // namespace
}  // namespace mirel
