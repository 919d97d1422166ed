// BeautifierPreprocess and BeautifierComputeExposureAndWBGrades on a made-up face: their checks,
// formats, failing allocations and threads.
#include "beautifier/operations.h"
#include "support/thread_faults.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::Picture;

// A dim face on a grey wall, with a dark fringe.
Picture DimPortrait() {
  Picture picture(320, 240, {120, 120, 120});
  // The painted face covers columns 100 to 219 and rows 40 to 199, the same area as the fixture's
  // face_ rectangle. Change the two together, or the tests will measure wall instead of skin.
  for (int y = 40; y < 200; ++y) {
    for (int x = 100; x < 220; ++x) {
      // The shade runs from 0 to 6, so red on the skin varies between 110 and 116 and the face is
      // not one flat colour.
      const uint8_t shade = static_cast<uint8_t>((x + y) % 7);
      picture.at(x, y) = y < 60 ? support::Rgba{20, 15, 10}
                                : support::Rgba{static_cast<uint8_t>(110 + shade), 75, 60};
    }
  }
  return picture;
}

// GoogleTest builds a new fixture for each test, so operation flags and grades start clean. Within
// a test they carry over from call to call, which some checks rely on and others have to undo.
class ExposureOperation : public testing::Test {
 protected:
  ExposureOperation() { beautifier_.heap = &heap_; }

  Status Preprocess(Frame& frame, PreprocessParams params = {12, 255, 255}) {
    return BeautifierPreprocess(beautifier_, frame.image(), &face_, 1, &params);
  }

  Status Grade(Frame& frame) {
    return BeautifierComputeExposureAndWBGrades(beautifier_, frame.image(), &face_, 1, &exposure_,
                                                &whiteBalance_);
  }

  // Declared before beautifier_, and so destroyed after it: blocks that the beautifier still holds
  // can go back to a living heap.
  support::TestHeap heap_;
  Beautifier beautifier_;
  BeautifierFace face_ = {.id = 1, .rect = {100, 40, 120, 160}};
  uint8_t exposure_ = 0;
  uint8_t whiteBalance_ = 0;
};

TEST_F(ExposureOperation, ChecksItsArguments) {
  Frame frame(DimPortrait());
  PreprocessParams params = {12, 255, 255};
  Beautifier& b = beautifier_;
  EXPECT_EQ(BeautifierPreprocess(b, nullptr, &face_, 1, &params), Status::kBadArgument);
  EXPECT_EQ(BeautifierPreprocess(b, frame.image(), nullptr, 1, &params), Status::kBadArgument);
  EXPECT_EQ(BeautifierPreprocess(b, frame.image(), &face_, 0, &params), Status::kBadArgument);
  EXPECT_EQ(BeautifierPreprocess(b, frame.image(), &face_, -1, &params), Status::kBadArgument);
  EXPECT_EQ(BeautifierPreprocess(b, frame.image(), &face_, 1, nullptr), Status::kBadArgument);
  uint8_t grade = 0;
  EXPECT_EQ(BeautifierComputeExposureAndWBGrades(b, frame.image(), &face_, 1, nullptr, &grade),
            Status::kBadArgument);
  EXPECT_EQ(BeautifierComputeExposureAndWBGrades(b, frame.image(), &face_, 0, &grade, &grade),
            Status::kBadArgument);
  // These refusals come before the operation is recorded. The ones for bad rectangles and zero
  // strengths further down do leave their bits.
  EXPECT_EQ(beautifier_.operationFlags, 0u);

  const Frame original = frame;
  // The first rectangle ends at row 40 + 200 = 240, exactly the picture's height, so only its
  // width of 1 can refuse it. The second runs to column 340 of 320.
  const struct {
    Rect rect;
    Status status;
  } faces[] = {
      {{100, 40, 1, 200}, Status::kBadArgument},  // Too thin to have a middle.
      {{300, 40, 40, 40}, Status::kBadArgument},  // Outside.
      {{100, 40, 0, 0}, Status::kNotApplicable},  // No area.
  };
  for (const auto& [rect, status] : faces) {
    face_.rect = rect;
    EXPECT_EQ(Preprocess(frame), status) << rect;
    EXPECT_EQ(Grade(frame), status) << rect;
    EXPECT_EQ(exposure_, 0) << "no grade is written";
  }
  // The loop leaves a rectangle without area, which gives kNotApplicable by itself and would hide
  // what the strengths do.
  face_.rect = {100, 40, 120, 160};
  EXPECT_EQ(Preprocess(frame, {12, 0, 0}), Status::kNotApplicable);
  EXPECT_EQ(Preprocess(frame, {12, -5, 0}), Status::kNotApplicable);
  EXPECT_TRUE(frame == original);
  EXPECT_EQ(beautifier_.operationFlags, kRanPreprocess | kRanComputeGrades);

  Frame grey(DimPortrait(), FORMAT_GRAY8);
  EXPECT_EQ(Preprocess(grey), Status::kNotSupported);
}

TEST_F(ExposureOperation, TakesStrengthsAsFarAsTheirRange) {
  Frame full(DimPortrait());
  ASSERT_EQ(Preprocess(full), Status::kOk);
  Frame beyond(DimPortrait());
  // Strengths over 255 must act as 255, to the last pixel.
  ASSERT_EQ(Preprocess(beyond, {12, 1000, INT32_MAX}), Status::kOk);
  EXPECT_TRUE(beyond == full);
}

TEST_F(ExposureOperation, CorrectsEveryFormatAlike) {
  const Picture source = DimPortrait();
  const Point inFace = {160, 120};
  std::optional<int> reference;
  Picture nv12;
  for (const ImageFormat format : support::kBeautifierFormats) {
    Frame frame(source, format);
    const int before = frame.luma(inFace.x, inFace.y);
    ASSERT_EQ(Preprocess(frame), Status::kOk) << support::FormatName(format);
    ASSERT_EQ(Grade(frame), Status::kOk);
    EXPECT_TRUE(exposure_ >= 1 && exposure_ <= 5 && whiteBalance_ >= 1 && whiteBalance_ <= 5);
    // The change in luma is compared, not the luma itself, because conversion to each format may
    // already shift the starting value.
    const int change = frame.luma(inFace.x, inFace.y) - before;
    if (!reference) reference = change;
    EXPECT_NEAR(change, *reference, 3) << support::FormatName(format);
    if (format == FORMAT_NV12) nv12 = frame.ToPicture();
    // The two formats differ only in the order of their chroma bytes, so the results must be
    // identical. This needs NV12 to come before NV21 in kBeautifierFormats; otherwise nv12 is
    // still empty here.
    if (format == FORMAT_NV21) {
      EXPECT_TRUE(frame.ToPicture() == nv12);
    }
  }
}

TEST_F(ExposureOperation, SurvivesEachFailedAllocation) {
  const Frame original(DimPortrait(), FORMAT_NV21);
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    beautifier_.heap = &heap;
    Frame frame = original;
    const Status status = Preprocess(frame);
    EXPECT_TRUE(status == Status::kOk || frame == original);
    return status;
  });
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    beautifier_.heap = &heap;
    Frame frame = original;
    // Cleared on every round, since a grade left by an earlier success would look like one written
    // by a failed call.
    exposure_ = 0;
    const Status status = Grade(frame);
    EXPECT_EQ(exposure_ != 0, status == Status::kOk);
    EXPECT_TRUE(frame == original);
    return status;
  });
}

TEST_F(ExposureOperation, FailsWhenAThreadDoesNotStart) {
  const Frame original(DimPortrait());
  for (const bool grading : {false, true}) {
    // Each round refuses a later thread start, until n lies past the last one and nothing is
    // refused. A first clean round at n = 3 means that starts 0, 1 and 2 were each refused once,
    // so the lower bound also proves that the work really uses threads.
    for (int n = 0;; ++n) {
      support::ThreadFaults faults;
      faults.FailAt(n);
      Frame frame = original;
      exposure_ = 0;
      const Status status = grading ? Grade(frame) : Preprocess(frame);
      if (faults.refusals() == 0) {
        EXPECT_EQ(status, Status::kOk);
        EXPECT_GE(n, grading ? 2 : 3);
        break;
      }
      EXPECT_EQ(status, Status::kFailed) << n;
      EXPECT_TRUE(frame == original) << n;
      EXPECT_EQ(exposure_, 0);
      // A failed start must also give back whatever was allocated before it.
      EXPECT_EQ(heap_.liveBlocks(), 0u);
    }
  }
}

}  // namespace
}  // namespace mirel
