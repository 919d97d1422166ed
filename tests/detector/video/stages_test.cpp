// The stages of a video frame on hand-made faces: face squares, the tracked box update, the
// projection profiles and the colour tests of tracked-face refinement.
#include <vector>

#include "base/geometry.h"
#include "detector/detector.h"
#include "detector/video/video.h"
#include "tests/detector/detector_fixture.h"

namespace mirel::detector {
namespace {

// A video detector with a prepared grey frame.
class Stages : public WithDetector {
 protected:
  Stages() : WithDetector(DETECTOR_FLAG_VIDEO | DETECTOR_FLAG_EYES) {}

  void SetUp() override {
    WithDetector::SetUp();
    PrepareGrey(320, 240, [](int, int) { return uint8_t(60); });
  }

  // A new detector, with a grey frame of luma(x, y).
  template <typename Luma>
  void Prepare(int width, int height, Luma luma) {
    Create();
    PrepareGrey(width, height, luma);
  }

  FaceRecord& Face(Rect box) {
    FaceRecord* face = AllocateFace(heap_);
    face->workingBox = face->track.outputBox = face->track.previousWorkingBox = face->initialBox =
        box;
    face->referenceArea = box.width * box.height;
    LinkAtTail(detector().faces, *face);
    return *face;
  }
};

TEST(FaceSquare, StaysInsideTheFrameWithTheMapsAroundIt) {
  struct Case {
    Rect box, square, maps;
  };
  const Case cases[] = {
      {{300, 60, 30, 30}, {311, 71, 8, 8}, {307, 67, 12, 15}},
      {{100, 60, 41, 40}, {100, 60, 40, 40}, {83, 43, 73, 73}},
      {{-20, -20, 30, 30}, {0, 0, 0, 0}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Rect square = FaceSquare(c.box, 320, 240);
    EXPECT_EQ(square, c.square) << c.box;
    EXPECT_EQ(EnlargedFaceSquare(square, 320, 240), c.maps) << c.box;
  }
}

TEST(FullScan, CutsItsPositionsIntoTheFramesOfACycle) {
  struct Case {
    uint64_t total;
    uint32_t frames, percent, frame;
    int64_t budget;
    uint64_t offset;
  };
  const Case cases[] = {
      // Maps in the first frame, then the positions in three slices.
      {1000, 4, 100, 0, 0, 0},
      {1000, 4, 100, 1, 334, 0},
      {1000, 4, 100, 2, 333, 334},
      {1000, 4, 100, 3, 333, 667},
      // The first frame scans as well.
      {75203, 3, 1, 0, 24901, 0},
      {75203, 3, 1, 1, 25151, 24901},
      {75203, 3, 1, 2, 25151, 50052},
  };
  for (const Case& c : cases) {
    const ScanSlice slice = SliceOfFrame(c.total, c.frames, c.percent, c.frame);
    EXPECT_FALSE(slice.whole);
    EXPECT_EQ(slice.budget, c.budget) << c.frames << " " << c.frame;
    EXPECT_EQ(slice.offset, c.offset) << c.frames << " " << c.frame;
  }
  EXPECT_TRUE(SliceOfFrame(1000, 1, 1, 0).whole);
}

TEST_F(Stages, StepsTheBoxAsFarAsTheSmoothingSays) {
  struct Case {
    uint32_t smoothing;
    int32_t x;
  };
  // From x = 100 toward 200: all the way, then 819, 717, 614 and 512 of 1024.
  for (const Case c : {Case{0, 200}, {5, 179}, {15, 170}, {25, 159}, {60, 150}}) {
    FaceRecord& face = Face({200, 100, 40, 40});
    face.track.outputBox = {100, 100, 40, 40};
    UpdateTrackedBoxes(detector().faces, c.smoothing, 320, 240);
    EXPECT_EQ(face.track.outputBox, (Rect{c.x, 100, 40, 40})) << c.smoothing;
    EXPECT_EQ(face.track.boxHistoryCount, 0u);
    DropFaces(detector());
  }
}

TEST_F(Stages, PredictsOnlyFacesThatMoveEnough) {
  FaceRecord& slow = Face({101, 100, 40, 40});
  slow.track.previousWorkingBox = {100, 100, 40, 40};
  slow.track.age = 5;
  FaceRecord& fast = Face({210, 100, 40, 40});
  fast.track.previousWorkingBox = {200, 100, 40, 40};
  fast.track.age = 5;
  FaceRecord& missed = Face({20, 100, 40, 40});
  missed.track.previousWorkingBox = {0, 100, 40, 40};
  missed.track.age = 5;
  missed.trackingState = 2;
  missed.track.motion[0] = 77;
  UpdateTrackedBoxes(detector().faces, detector().effective.smoothing, 320, 240);

  EXPECT_EQ(slow.track.velocity[0], 1);
  EXPECT_EQ(slow.track.motion[0], 25);  // 1024 / 40
  EXPECT_EQ(slow.track.predictedBox, Rect{});
  EXPECT_EQ(fast.track.velocity[0], 10);
  EXPECT_EQ(fast.track.motion[0], 256);
  EXPECT_EQ(fast.track.predictedBox, (Rect{220, 100, 40, 40}));
  // Not detected lately: no velocity and no prediction, and the motion measured last.
  EXPECT_EQ(missed.track.velocity[0], 0);
  EXPECT_EQ(missed.track.predictedBox, Rect{});
  EXPECT_EQ(missed.track.motion[0], 77);
  EXPECT_EQ(missed.face.missed, 1);
  EXPECT_EQ(slow.face.missed, 0);
}

TEST_F(Stages, GivesABoxCutToNothingNoMotion) {
  FaceRecord& face = Face({319, 100, 0, 40});
  face.track.previousWorkingBox = {300, 100, 20, 40};
  face.track.age = 3;
  UpdateTrackedBoxes(detector().faces, detector().effective.smoothing, 320, 240);
  EXPECT_EQ(face.track.motion[0], 0);
  EXPECT_EQ(face.track.predictedBox, Rect{});
}

TEST_F(Stages, AveragesTheBoxOverItsHistoryOnceItSettles) {
  // Two small changes keep the box; the third meets the mean 102, which replaces the box when all
  // its edges lie within 30 / 1024 of the size, else is averaged with it.
  struct Case {
    int32_t width;
    int32_t x;
  };
  for (const Case c : {Case{40, 101}, Case{120, 102}}) {
    FaceRecord& face = Face({100, 100, c.width, c.width});
    for (const int32_t x : {100, 102, 104}) {
      face.workingBox.x = x;
      UpdateTrackedBoxes(detector().faces, detector().effective.smoothing, 320, 240);
    }
    EXPECT_EQ(face.track.boxHistoryCount, 3u);
    EXPECT_EQ(face.track.outputBox, (Rect{c.x, 100, c.width, c.width})) << c.width;
    DropFaces(detector());
  }
}

TEST_F(Stages, SumsTheProfilesOfAUniformBox) {
  ProjectionProfile columns = {};
  ProjectionProfile rows = {};
  ASSERT_EQ(BuildBoxSampleGrid(heap_, *detector().frame.scan.working, &columns, &rows, 22, 22,
                               40 << 16, 30 << 16, 44 << 16, 44 << 16),
            Status::kOk);
  EXPECT_EQ(columns.kind, 1u);
  EXPECT_EQ(rows.kind, 0u);
  EXPECT_EQ(columns.step, 2u << 16);
  for (uint32_t i = 0; i < 22; ++i) {
    EXPECT_EQ(columns.data[i], 22u * 60);
    EXPECT_EQ(rows.data[i], 22u * 60);
    EXPECT_EQ(columns.data[22 + i], 22u * 128);  // Grey has neutral chroma.
  }
}

TEST_F(Stages, ReadsProfilesOnlyInsideTheWorkingImageOfAnOddFrame) {
  // The working image is 320 x 240; the frame's last column and row are not in it.
  Prepare(321, 241, [](int, int) { return uint8_t(60); });
  FaceRecord& face = Face({296, 216, 24, 24});
  const int32_t x = 296 << 16;
  const int32_t y = 217 << 16;
  ASSERT_EQ(BuildBoxSampleGrid(heap_, *detector().frame.scan.working, &face.profiles[1],
                               &face.profiles[0], 22, 22, x, y, 24 << 16, 24 << 16),
            Status::kOk);
  for (uint32_t i = 0; i < 22; ++i) {
    EXPECT_EQ(face.profiles[0].data[i], 22u * 60) << i;
    EXPECT_EQ(face.profiles[1].data[44 + i], 22u * 128) << i;
  }
  FixedBox tracked;
  ASSERT_EQ(TrackProfiles(ProfileSearchOf(detector()), face, x, y, 24 << 16, tracked), Status::kOk);
  EXPECT_LE(tracked.x + tracked.width, 321 << 16);
  EXPECT_LE(tracked.y + tracked.height, 241 << 16);
}

TEST_F(Stages, FindsAnUnmovedFaceWhereItWasByItsProfiles) {
  Prepare(320, 240, [](int x, int y) { return uint8_t(40 + (x * x / 7 + 3 * y * y / 11) % 170); });
  FaceRecord& face = Face({120, 90, 44, 44});
  const int32_t x = 120 << 16;
  const int32_t y = 90 << 16;
  ASSERT_EQ(BuildBoxSampleGrid(heap_, *detector().frame.scan.working, &face.profiles[1],
                               &face.profiles[0], 22, 22, x, y, 44 << 16, 44 << 16),
            Status::kOk);
  FixedBox tracked;
  ASSERT_EQ(TrackProfiles(ProfileSearchOf(detector()), face, x, y, 44 << 16, tracked), Status::kOk);
  EXPECT_NEAR(tracked.x >> 16, 120, 1);
  EXPECT_NEAR(tracked.y >> 16, 90, 1);
}

TEST_F(Stages, CountsTheMatchingPixelsOfAStrip) {
  // Luma 60 everywhere but 4 pixels of 200 in the row 50 strip.
  Prepare(320, 240, [](int x, int y) { return uint8_t(y == 50 && x >= 10 && x < 14 ? 200 : 60); });
  FaceRecord& face = Face({0, 0, 40, 40});
  face.colour.lumaLow = 150;
  face.colour.lumaHigh = 250;
  face.colour.lumaMean = 190;
  EXPECT_TRUE(TestEdgeColour(detector().frame, face, 10, 50, 10, 1, 410));  // 4 of 10 needed.
  EXPECT_FALSE(TestEdgeColour(detector().frame, face, 11, 50, 10, 1, 410));
  EXPECT_TRUE(TestEdgeColour(detector().frame, face, 10, 50, 0, 1, 410));  // Empty: matches.
  EXPECT_TRUE(TestEdgeColour(detector().frame, face, 318, 50, 10, 1, 0));  // Cut at the edge.
}

TEST_F(Stages, HoldsAFaceWhoseColourBoxIsImplausibleUntilItsHoldLimit) {
  // A flat frame matches the face's luma everywhere, so the colour box grows far too large.
  for (const int32_t state : {7, 8}) {
    FaceRecord& face = Face({100, 80, 40, 40});
    face.colour.lumaLow = 50;
    face.colour.lumaHigh = 70;
    face.colour.lumaMean = 60;
    face.trackingState = state;
    face.track.age = 20;
    const uint32_t moved = RefineBoxByColour(detector(), face);
    EXPECT_EQ(moved, 0u);
    if (state == 7) {
      EXPECT_EQ(face.workingBox, (Rect{100, 80, 40, 40}));
      EXPECT_EQ(face.confirmations, 2);
    } else {
      EXPECT_TRUE(IsListEmpty(detector().faces) || FaceOf(detector().faces.previous) != &face);
    }
  }
  EXPECT_EQ(detector().faceCount, 0u);
}

TEST_F(Stages, RedetectsOnlyInASquare) {
  EXPECT_EQ(RedetectAroundFace(detector(), {100, 60, 44, 40}, 0, 0, 1, 0), 0u);
  EXPECT_TRUE(IsListEmpty(detector().faces));
}

TEST_F(Stages, TradesScansForTheTimeThatTheCallerReports) {
  Prepare(160, 120, [](int x, int y) { return uint8_t(50 + (x * 3 + y * 5) % 100); });
  FaceDetectorObject& d = detector();
  ASSERT_EQ(d.effective.framesPerFullScan, 5u);
  const auto run = [&](uint32_t frameTime) {
    const DetectorFrameInfo info = {.frameTime = frameTime, .interval = 100};
    EXPECT_EQ(handle_->ops->detectEx(handle_, &image_, nullptr, nullptr, &info), STATUS_NO_FACE);
  };
  // Time to spare: full scans in every frame, then every angle in each, then thorough checks.
  for (int n = 0; n < 30; ++n) run(10);
  EXPECT_EQ(d.effective.framesPerFullScan, 1u);
  EXPECT_EQ(d.video.extraAngles, d.scanList.distinctAngles);
  EXPECT_NE(d.modeWord & 0x2, 0u);
  // Overrunning frames undo them in the reverse order.
  run(500);
  EXPECT_EQ(d.modeWord & 0x2, 0u);
  EXPECT_EQ(d.video.extraAngles, d.scanList.distinctAngles);
  run(500);
  EXPECT_EQ(d.video.extraAngles, d.scanList.distinctAngles - 1);
  for (int n = 0; n < 30; ++n) run(500);
  EXPECT_EQ(d.video.extraAngles, 0u);
  EXPECT_EQ(d.effective.framesPerFullScan, 5u);
  EXPECT_EQ(d.effective.workPercent, 100u);
  // Without a measure the requested values come back at once.
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
  EXPECT_EQ(d.timing.active, 0u);
}

}  // namespace
}  // namespace mirel::detector
