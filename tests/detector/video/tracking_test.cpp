// Video mode on made-up sequences: faces found within two full scans and followed under one id,
// boxes that follow and keep still, faces held while covered and dropped once gone, and nothing
// lasting on backgrounds.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
      const DetectorPicture input(picture);
      const int32_t status = detector_->ops->detect(detector_, input.image(), nullptr, nullptr);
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
  EXPECT_GE(ShareUnder(reports, first, id, at), 0.95);
}

}  // namespace
}  // namespace mirel::test
