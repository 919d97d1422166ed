// Video mode on made-up sequences: faces found within two full scans and followed under one id,
// boxes that follow and keep still, faces held while covered and dropped once gone, and nothing
// lasting on backgrounds.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "detector/detector.h"
#include "tests/detector/video/sequence.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Picture;
using support::Vec2;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTwoFullScans = 10;  // Five frames per full scan.

struct Reported {
  uint32_t id;
  Rect box;
  int32_t missed;
};

// The faces that a video detector reports for each frame of a sequence.
class Video : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PHOTOGRAPHS();
    actors_ = Actors(2);
    ASSERT_EQ(actors_.size(), 2u);
    backdrop_ = Backdrop(3, kWidth, kHeight);
  }

  void TearDown() override {
    if (detector_ != nullptr) detector_->ops->destroy(detector_);
  }

  void Start(uint32_t extraFlags = 0) {
    const FaceDetectorParams params = VideoParams(extraFlags);
    ASSERT_EQ(HyDetectorCreate(&heap_, &params, &detector_), STATUS_OK);
  }

  // Runs the detector over the frames that `scene(n)` draws.
  std::vector<std::vector<Reported>> Run(int frames, const std::function<Picture(int)>& scene) {
    std::vector<std::vector<Reported>> reports;
    const char* folder = std::getenv("MIREL_VIDEO_FRAMES");
    std::vector<Picture> sheet;
    for (int n = 0; n < frames; ++n) {
      Picture picture = scene(n);
      const DetectorPicture input(picture, format_);
      const DetectorFrameInfo info = timing_ ? timing_(n) : DetectorFrameInfo{};
      const int32_t status = detector_->ops->detectEx(detector_, input.image(), nullptr, nullptr,
                                                      timing_ ? &info : nullptr);
      EXPECT_TRUE(status == STATUS_OK || status == STATUS_NO_FACE) << status;
      std::vector<Reported>& faces = reports.emplace_back();
      for (DetectorFace* face = detector_->ops->nextFace(detector_, nullptr); face != nullptr;
           face = detector_->ops->nextFace(detector_, face)) {
        faces.push_back({face->id, face->box, face->missed});
        if (folder != nullptr) {
          support::DrawBox(picture, face->box, face->missed ? support::kYellow : support::kGreen,
                           2);
        }
      }
      if (folder != nullptr && n % 3 == 0) sheet.push_back(Scale(picture, 0.5));
    }
    // Every third frame with its boxes: green where the face was seen, yellow where it was held.
    if (folder != nullptr) {
      const std::string name = std::string(test_info()->name()) + ".png";
      support::SavePicture(support::ContactSheet(sheet, 5), std::filesystem::path(folder) / name);
    }
    return reports;
  }

  const testing::TestInfo* test_info() const {
    return testing::UnitTest::GetInstance()->current_test_info();
  }

  Picture Scene(const std::vector<Placement>& placements) const {
    return Compose(backdrop_, actors_, placements);
  }

  support::TestHeap heap_;
  FaceDetector* detector_ = nullptr;
  std::vector<Actor> actors_;
  Picture backdrop_;
  uint32_t format_ = DETECTOR_FORMAT_RGB24;
  std::function<DetectorFrameInfo(int)> timing_;  // What the caller measures of each frame.
};

// Whether a box holds the face placed there: its centre within 0.35 sides, its size 0.55 to 2.
bool Covers(const Rect& box, const Placement& at) {
  const Vec2 centre = {box.x + box.width / 2.0, box.y + box.height / 2.0};
  return Length(centre - at.centre) < 0.35 * at.side && box.width > 0.55 * at.side &&
         box.width < 2 * at.side;
}

// The first frame from which a face covering the placement is reported.
int FirstFound(const std::vector<std::vector<Reported>>& reports,
               const std::function<Placement(int)>& at) {
  for (size_t n = 0; n < reports.size(); ++n) {
    for (const Reported& face : reports[n]) {
      if (Covers(face.box, at(int(n)))) return int(n);
    }
  }
  return -1;
}

// Of the frames from `from`, the share in which `id` is reported over the placement.
double ShareUnder(const std::vector<std::vector<Reported>>& reports, int from, uint32_t id,
                  const std::function<Placement(int)>& at) {
  int hits = 0;
  for (size_t n = size_t(from); n < reports.size(); ++n) {
    for (const Reported& face : reports[n]) hits += face.id == id && Covers(face.box, at(int(n)));
  }
  return 1.0 * hits / double(reports.size() - size_t(from));
}

uint32_t IdOver(const std::vector<Reported>& faces, const Placement& at) {
  for (const Reported& face : faces) {
    if (Covers(face.box, at)) return face.id;
  }
  return 0;
}

TEST_F(Video, FindsAMovingZoomingTurningDimmingFaceAndKeepsItsId) {
  Start();
  const auto at = [](int n) {
    const double t = n / 60.0;
    return Placement{{110 + 100 * t, 120 + 20 * std::sin(6 * t)},
                     70 + 20 * t,
                     10 * std::sin(5 * t),
                     1 - 0.35 * t};
  };
  const auto reports = Run(60, [&](int n) { return Scene({at(n)}); });
  const int first = FirstFound(reports, at);
  ASSERT_GE(first, 0);
  EXPECT_LE(first, kTwoFullScans);
  const uint32_t id = IdOver(reports[size_t(first)], at(first));
  const double share = ShareUnder(reports, first, id, at);
  RecordProperty("first", first);
  RecordProperty("share_percent", int(100 * share));
  EXPECT_GE(share, 0.95);
}

TEST_F(Video, FollowsAFaceThatTurnsFarOver) {
  Start();
  // From upright to 40 degrees clockwise and back, a degree and a half a frame.
  const auto at = [](int n) { return Placement{{160, 120}, 76, 40 - std::abs(40 - 1.5 * n)}; };
  const auto reports = Run(54, [&](int n) { return Scene({at(n)}); });
  const int first = FirstFound(reports, at);
  ASSERT_GE(first, 0);
  EXPECT_LE(first, kTwoFullScans);
  EXPECT_GE(ShareUnder(reports, first, IdOver(reports[size_t(first)], at(first)), at), 0.95);
}

TEST_F(Video, KeepsTheIdsOfTwoFacesApart) {
  Start();
  const auto left = [](int n) { return Placement{{85 + 0.5 * n, 115}, 66, 4}; };
  const auto right = [](int n) { return Placement{{235 - 0.5 * n, 125}, 62, -5, 0.8}; };
  const auto reports = Run(50, [&](int n) { return Scene({left(n), right(n)}); });
  const int firstLeft = FirstFound(reports, left);
  const int firstRight = FirstFound(reports, right);
  ASSERT_GE(firstLeft, 0);
  ASSERT_GE(firstRight, 0);
  EXPECT_LE(std::max(firstLeft, firstRight), kTwoFullScans);
  const uint32_t leftId = IdOver(reports[size_t(firstLeft)], left(firstLeft));
  const uint32_t rightId = IdOver(reports[size_t(firstRight)], right(firstRight));
  EXPECT_NE(leftId, rightId);
  EXPECT_GE(ShareUnder(reports, firstLeft, leftId, left), 0.95);
  EXPECT_GE(ShareUnder(reports, firstRight, rightId, right), 0.95);
  // The primary face is one of them, and stays the same one while both move.
  const DetectorFace* primary = detector_->ops->getPrimaryFace(detector_);
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->id == leftId || primary->id == rightId) << primary->id;
  const uint32_t chosen = primary->id;
  Run(10, [&](int n) { return Scene({left(50 + n), right(50 + n)}); });
  primary = detector_->ops->getPrimaryFace(detector_);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->id, chosen);
}

TEST_F(Video, FollowsAFaceThatMovesAndHoldsStillOnOneThatDoesNot) {
  Start();
  // Still for 30 frames, then 3 pixels a frame to the right.
  const auto at = [](int n) { return Placement{{100 + 3.0 * std::max(n - 30, 0), 118}, 72}; };
  const auto reports = Run(60, [&](int n) { return Scene({at(n)}); });
  const int first = FirstFound(reports, at);
  ASSERT_GE(first, 0);
  ASSERT_LT(first, 20);
  const uint32_t id = IdOver(reports[size_t(first)], at(first));
  EXPECT_GE(ShareUnder(reports, first, id, at), 0.95);

  // Once settled, the box of the still face stays where it is, to a pixel.
  for (int n = first + 6; n < 30; ++n) {
    for (const Reported& face : reports[size_t(n)]) {
      if (face.id != id) continue;
      EXPECT_NEAR(face.box.x, reports[size_t(first + 6)][0].box.x, 1) << n;
      EXPECT_NEAR(face.box.y, reports[size_t(first + 6)][0].box.y, 1) << n;
      EXPECT_NEAR(face.box.width, reports[size_t(first + 6)][0].box.width, 1) << n;
    }
  }
  // The moving one's box goes as far as the face, behind it by the few frames that its history
  // averages.
  const auto centreOf = [&](int n) {
    for (const Reported& face : reports[size_t(n)]) {
      if (face.id == id) return Vec2{face.box.x + face.box.width / 2.0, 0.0};
    }
    return Vec2{-1000, 0};
  };
  const double travelled = centreOf(59).x - centreOf(30).x;
  EXPECT_GT(travelled, 0.7 * (at(59).centre.x - at(30).centre.x));
  EXPECT_LT(travelled, 1.2 * (at(59).centre.x - at(30).centre.x));
}

TEST_F(Video, HoldsACoveredFaceAndDropsOneThatLeft) {
  Start();
  const Placement at = {{160, 120}, 70};
  // Covered in frames 30 to 33 by a patch of the rock beside it, gone from frame 45. An occluder
  // needs some texture: a flat one leaves nothing that a face could be behind, and drops it.
  const Picture cover = Crop(backdrop_, {0, 0, 120, 120});
  const auto reports = Run(70, [&](int n) {
    Picture frame = n < 45 ? Scene({at}) : backdrop_;
    if (n >= 30 && n < 34) Paste(cover, {100, 60}, frame);
    return frame;
  });
  const auto where = [&](int) { return at; };
  const int first = FirstFound(reports, where);
  ASSERT_GE(first, 0);
  const uint32_t id = IdOver(reports[size_t(first)], at);
  for (int n = 30; n < 45; ++n) {
    bool held = false;
    for (const Reported& face : reports[size_t(n)]) held |= face.id == id;
    EXPECT_TRUE(held) << "frame " << n;
  }
  EXPECT_EQ(IdOver(reports[40], at), id);
  // Nothing stays where the face was.
  for (int n = 60; n < 70; ++n) {
    for (const Reported& face : reports[size_t(n)]) {
      EXPECT_FALSE(face.id == id || Covers(face.box, at)) << "frame " << n << ": " << face.box;
    }
  }
}

TEST_F(Video, TracksNothingLastingOnBackgrounds) {
  Start();
  const int backgrounds = kSlowBuild ? 2 : 8;
  constexpr int kFrames = 30;
  int longest = 0;
  for (int b = 0; b < backgrounds; ++b) {
    const Picture wide = Backdrop(10 + 7 * b, kWidth + kFrames, kHeight);
    const auto reports = Run(kFrames, [&](int n) { return Crop(wide, {n, 0, kWidth, kHeight}); });
    // The frames in a row in which one id is reported.
    std::map<uint32_t, int> run;
    for (const std::vector<Reported>& faces : reports) {
      std::map<uint32_t, int> next;
      for (const Reported& face : faces) next[face.id] = run[face.id] + 1;
      for (const auto& [id, length] : next) longest = std::max(longest, length);
      run = next;
    }
    detector_->ops->dropFaces(detector_);
  }
  RecordProperty("longest", longest);
  EXPECT_LE(longest, 10);
}

TEST_F(Video, KeepsItsFacesAndItsMemoryThroughSizeChangesAndCancellations) {
  Start();
  const Placement at = {{150, 110}, 72};
  for (int n = 0; n < 14; ++n) Run(1, [&](int) { return Scene({at}); });
  const auto tracked = [&](const Picture& frame, double scale) {
    const DetectorPicture input(frame);
    detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
    DetectorFace* face = detector_->ops->nextFace(detector_, nullptr);
    const Placement scaled = {at.centre * scale, at.side * scale};
    return face != nullptr && Covers(face->box, scaled) ? face->id : 0;
  };
  const Picture full = Scene({at});
  const uint32_t id = tracked(full, 1);
  ASSERT_NE(id, 0u);
  const size_t bytes = heap_.liveBytes();

  // A smaller frame, then the first size again: the face keeps its id, and the buffers their size.
  const Picture small = support::Scale(full, 0.75);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(tracked(small, 0.75), id) << n;
  for (int n = 0; n < 3; ++n) EXPECT_EQ(tracked(full, 1), id) << n;
  EXPECT_EQ(heap_.liveBytes(), bytes);

  // Every point at which a frame can be cancelled: the frame says so, and keeps its face.
  struct Stop {
    int at;
    int calls = 0;
  };
  int points = 0;
  for (int point = 0; point < 12; ++point, ++points) {
    Stop stop = {point};
    const auto progress = [](void* data, int32_t, int32_t, int32_t) -> int32_t {
      Stop& s = *static_cast<Stop*>(data);
      return s.calls++ == s.at ? 1 : 0;
    };
    const DetectorPicture input(full);
    const int32_t status = detector_->ops->detect(detector_, input.image(), progress, &stop);
    if (stop.calls <= point) break;  // A frame makes fewer calls.
    EXPECT_EQ(status, STATUS_DETECTION_CANCELLED) << point;
    EXPECT_EQ(tracked(full, 1), id) << point;
  }
  EXPECT_GE(points, 6);
  EXPECT_EQ(heap_.liveBytes(), bytes);
}

TEST_F(Video, GoesThroughTinyFramesAndFindsTheFaceAgain) {
  Start();
  const Placement at = {{150, 110}, 72};
  Run(8, [&](int) { return Scene({at}); });
  ASSERT_NE(detector_->ops->nextFace(detector_, nullptr), nullptr);
  // A frame of one pixel has no working image at all.
  for (const int side : {15, 3, 2, 1, 3}) {
    const DetectorPicture input(support::Scale(Scene({at}), side / 320.0));
    const int32_t status = detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
    if (side == 1) {
      EXPECT_EQ(status, STATUS_OUT_OF_MEMORY);
    } else {
      EXPECT_TRUE(status == STATUS_OK || status == STATUS_NO_FACE) << side << ": " << status;
    }
  }
  // The smallest frame caps the face size until the parameters are read again.
  ASSERT_EQ(detector_->ops->setParameters(detector_, nullptr), STATUS_OK);
  const auto reports = Run(12, [&](int) { return Scene({at}); });
  const int again = FirstFound(reports, [&](int) { return at; });
  EXPECT_GE(again, 0);
  EXPECT_LE(again, kTwoFullScans);
}

TEST_F(Video, SurvivesEveryRefusedAllocationOfAFrame) {
  Start(DETECTOR_FLAG_ANGLE_CYCLE | DETECTOR_FLAG_SIZE_RANGE);
  const Placement at = {{150, 110}, 72};
  const Picture frame = Scene({at});
  const DetectorPicture input(frame);
  for (int n = 0; n < 12; ++n) detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
  const int before = heap_.requests();
  detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
  const int perFrame = heap_.requests() - before;
  for (int n = 0; n < perFrame + 2; ++n) {
    heap_.FailAt(n);
    const int32_t status = detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
    EXPECT_TRUE(status == STATUS_OK || status == STATUS_NO_FACE || status == STATUS_OUT_OF_MEMORY)
        << status;
    heap_.StopFailing();
  }
  // The detector goes on tracking afterwards.
  for (int n = 0; n < 10; ++n) detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
  DetectorFace* face = detector_->ops->nextFace(detector_, nullptr);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(Covers(face->box, at));
}

// Tightly packed NV12 is read in the caller's buffers, each of which is gone after its frame,
// while timings that come and go shorten and lengthen the cycles, so that any frame may become
// the one that the full scan keeps.
TEST_F(Video, TracksInTheCallersNv12Buffers) {
  Start();
  format_ = DETECTOR_FORMAT_NV12_CONTIGUOUS;
  timing_ = [](int n) {
    return DetectorFrameInfo{.frameTime = n < 4 ? 10u : 150u, .interval = 100};
  };
  const auto at = [](int n) { return Placement{{110 + 2.0 * n, 120}, 70, 0, 1 - 0.01 * n}; };
  const auto reports = Run(40, [&](int n) { return Scene({at(n)}); });
  const int first = FirstFound(reports, at);
  ASSERT_GE(first, 0);
  EXPECT_LE(first, kTwoFullScans);
  EXPECT_GE(ShareUnder(reports, first, IdOver(reports[size_t(first)], at(first)), at), 0.95);
}

// Every flag of video mode still finds and follows a drifting face.
class VideoFlags : public Video, public testing::WithParamInterface<uint32_t> {};

TEST_P(VideoFlags, FindAndFollowAFace) {
  Start(GetParam());
  const auto at = [](int n) { return Placement{{120 + 1.5 * n, 118}, 72, 5 * std::sin(n / 6.0)}; };
  const auto reports = Run(40, [&](int n) { return Scene({at(n)}); });
  const int first = FirstFound(reports, at);
  ASSERT_GE(first, 0);
  EXPECT_LE(first, kTwoFullScans);
  EXPECT_GE(ShareUnder(reports, first, IdOver(reports[size_t(first)], at(first)), at), 0.95);
}

INSTANTIATE_TEST_SUITE_P(Each, VideoFlags,
                         testing::Values(DETECTOR_FLAG_FOLLOW_CYCLES, DETECTOR_FLAG_CONFIRMED,
                                         DETECTOR_FLAG_UNSQUARED, DETECTOR_FLAG_SIZE_RANGE,
                                         DETECTOR_FLAG_ANGLE_CYCLE, DETECTOR_FLAG_FIXED_ROTATION,
                                         DETECTOR_FLAG_RELATIVE_ANGLES,
                                         DETECTOR_FLAG_FOLLOW_CYCLES | DETECTOR_FLAG_SIZE_RANGE |
                                             DETECTOR_FLAG_ANGLE_CYCLE));

}  // namespace
}  // namespace mirel::test
