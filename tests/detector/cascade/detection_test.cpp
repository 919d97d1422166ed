// The trained cascades through the engine's face detection, on a few photographs of the val
// split: a fall clearly below what the cascades reached fails.
#include <algorithm>
#include <cmath>
#include <map>

#include "mirel/engine.h"
#include "support/canvas.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::LabelledFace;
using support::Picture;

// The cascades reached 30 of 32 frontal faces, both eyes placed on 29, 24 of 24 turned faces
// and one false face on 24 backgrounds (all of them on the fewer photographs of slow builds);
// these bars leave a margin.
constexpr double kLeastFrontalShare = 0.8;
constexpr double kLeastEyeShare = 0.75;
constexpr double kLeastTurnedShare = 0.85;
constexpr double kMostFalseFacesPerBackground = 0.25;

class Detection : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZelEngineCreate(&engine_), STATUS_OK); }
  void TearDown() override { ZelDestroy(engine_); }

  std::vector<EngineFace> Detect(const Picture& picture) {
    Frame frame(picture, FORMAT_YUYV);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    std::vector<EngineFace> found;
    const int32_t status = ZelDetectFaces(engine_, frame.image(), &faces, &count);
    EXPECT_TRUE(status == STATUS_OK || status == STATUS_NOT_APPLICABLE) << status;
    if (status == STATUS_OK) {
      found.assign(faces, faces + count);
      ZelDestroyFaceSet(engine_, faces, count);
    }
    return found;
  }

  Engine* engine_ = nullptr;
};

// Every n-th photograph of a folder with a frontal face, for `count` of them.
std::vector<std::vector<LabelledFace>> Photographs(std::string_view folder, size_t count) {
  std::map<std::string, std::vector<LabelledFace>> byFile;
  for (const LabelledFace& face : support::FacesIn(folder, support::Split::kVal))
    byFile[face.file].push_back(face);
  std::vector<std::vector<LabelledFace>> all;
  for (auto& [file, faces] : byFile)
    if (std::ranges::any_of(
            faces, [](const LabelledFace& f) { return f.pose() == support::Pose::kFrontal; }))
      all.push_back(faces);
  std::vector<std::vector<LabelledFace>> chosen;
  const size_t step = std::max<size_t>(1, all.size() / count);
  for (size_t i = 0; i < all.size() && chosen.size() < count; i += step) chosen.push_back(all[i]);
  return chosen;
}

TEST_F(Detection, FindsFrontalFacesAndTheirEyes) {
  REQUIRE_PHOTOGRAPHS();
  const size_t photographs = test::kSlowBuild ? 4 : 16;
  int frontal = 0, found = 0, eyes = 0;
  for (const char* folder : {"portraits/", "everyday/"}) {
    for (const auto& faces : Photographs(folder, photographs)) {
      const std::vector<EngineFace> detections = Detect(support::LoadPhotograph(faces[0].file));
      for (const LabelledFace& face : faces) {
        if (face.pose() != support::Pose::kFrontal) continue;
        ++frontal;
        for (const EngineFace& detection : detections) {
          if (!face.IsFoundBy(detection.rect)) continue;
          ++found;
          const double most = 0.1 * face.EyeDistance();
          eyes += support::Length(support::ToVec2(detection.leftEye) - face.leftEye) <= most &&
                  support::Length(support::ToVec2(detection.rightEye) - face.rightEye) <= most;
          break;
        }
      }
    }
  }
  ASSERT_GT(frontal, 0);
  EXPECT_GE(1.0 * found / frontal, kLeastFrontalShare) << found << " of " << frontal;
  EXPECT_GE(1.0 * eyes / frontal, kLeastEyeShare) << eyes << " of " << frontal;
}

// The tilted cascades and the symmetry rows: portraits turned clockwise, with the angle found.
TEST_F(Detection, FindsTurnedPortraitsAtTheirAngle) {
  REQUIRE_PHOTOGRAPHS();
  const size_t photographs = test::kSlowBuild ? 2 : 6;
  int turned = 0, found = 0;
  for (const auto& faces : Photographs("portraits/", photographs)) {
    const Picture picture = support::LoadPhotograph(faces[0].file);
    for (const double degrees : {90.0, -30.0, 45.0, 150.0}) {
      const int side = std::max(picture.width, picture.height) * 3 / 2;
      const support::Similarity map{
          {picture.width / 2.0, picture.height / 2.0}, {side / 2.0, side / 2.0}, 1, degrees};
      const std::vector<EngineFace> detections = Detect(support::Warp(picture, map, side, side));
      for (const LabelledFace& face : faces) {
        if (face.pose() != support::Pose::kFrontal) continue;
        const LabelledFace moved = face.Transformed(map);
        ++turned;
        found += std::ranges::any_of(detections, [&](const EngineFace& detection) {
          const double error = std::remainder(detection.angle - moved.roll, 360.0);
          return moved.IsFoundBy(detection.rect) && std::abs(error) <= 15;
        });
      }
    }
  }
  ASSERT_GT(turned, 0);
  EXPECT_GE(1.0 * found / turned, kLeastTurnedShare) << found << " of " << turned;
}

// A black-and-white print of a face on a coloured page: the face has no chroma to be judged by,
// while the rest of the picture keeps its colours (and the skin of the neck keeps the colour gate
// on).
TEST_F(Detection, FindsGreyFacesInColouredPictures) {
  REQUIRE_PHOTOGRAPHS();
  int faces = 0, found = 0;
  for (const LabelledFace& face : support::FacesIn("studio/", support::Split::kVal)) {
    Picture picture = support::LoadPhotograph(face.file);
    const double half = 0.7 * face.side;
    for (int y = std::max(0, int(face.centre.y - half)); y < picture.height; ++y) {
      for (int x = std::max(0, int(face.centre.x - half)); x < picture.width; ++x) {
        if (x > face.centre.x + half || y > face.centre.y + half) continue;
        support::Rgba& c = picture.at(x, y);
        const auto grey = uint8_t(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
        c.r = c.g = c.b = grey;
      }
    }
    ++faces;
    found += std::ranges::any_of(Detect(picture), [&](const EngineFace& detection) {
      return face.IsFoundBy(detection.rect);
    });
  }
  ASSERT_GT(faces, 0);
  EXPECT_GE(found, faces - 1) << found << " of " << faces;
}

// Upright faces turned a little to one side, where the half-profile cascade finds the face and the
// frontal cascade, which the scan turns to every angle, must not read its hair, brows and eyes as
// a face upside down (a frontal face would win the suppression); and a frontal face upside down,
// which must still be found at 180 degrees. Side views are scanned upright only.
TEST_F(Detection, ReadsFacesTheRightWayUp) {
  REQUIRE_PHOTOGRAPHS();
  struct Case {
    const char* file;
    double degrees;
  };
  for (const auto& [file, degrees] :
       {Case{"portraits/london/112-neutral-right-3quarter.jpg", 0},
        Case{"everyday/04/04475.jpg", 0}, Case{"scenes/021.jpg", 0}, Case{"scenes/021.jpg", 180}}) {
    const Picture picture = support::LoadPhotograph(file);
    const support::Similarity map{{picture.width / 2.0, picture.height / 2.0},
                                  {picture.width / 2.0, picture.height / 2.0},
                                  1,
                                  degrees};
    const std::vector<EngineFace> detections =
        Detect(support::Warp(picture, map, picture.width, picture.height));
    const std::vector<LabelledFace> faces = support::FacesIn(file, support::Split::kVal);
    ASSERT_EQ(faces.size(), 1u) << file;
    const LabelledFace moved = faces[0].Transformed(map);
    const auto found = std::ranges::find_if(
        detections, [&](const EngineFace& detection) { return moved.IsFoundBy(detection.rect); });
    ASSERT_NE(found, detections.end()) << file << " turned by " << degrees;
    EXPECT_LE(std::abs(std::remainder(found->angle - moved.roll, 360.0)), 60)
        << file << " turned by " << degrees << " is read at " << found->angle;
  }
}

TEST_F(Detection, FindsFewFacesOnBackgrounds) {
  REQUIRE_PHOTOGRAPHS();
  const size_t most = test::kSlowBuild ? 6 : 24;
  int backgrounds = 0, faces = 0;
  for (const support::Background& background : support::Backgrounds()) {
    if (background.split != support::Split::kVal) continue;
    if (static_cast<size_t>(backgrounds) == most) break;
    ++backgrounds;
    faces += static_cast<int>(Detect(support::LoadPhotograph(background.file)).size());
  }
  ASSERT_GT(backgrounds, 0);
  EXPECT_LE(1.0 * faces / backgrounds, kMostFalseFacesPerBackground)
      << faces << " on " << backgrounds;
}

}  // namespace
}  // namespace mirel
