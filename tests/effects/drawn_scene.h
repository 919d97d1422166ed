// Pictures of drawn faces on plain skin, with the beautifier that the effects read and the entries
// and records that analysis would make of them: what the drawn eye and mouth scenes share.
#pragma once

#include <array>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "state/beautifier.h"
#include "support/canvas.h"
#include "support/frame.h"
#include "tests/testing.h"

namespace mirel::test {

// NV21 never reaches an effect.
inline constexpr ImageFormat kEffectFormats[] = {FORMAT_YUYV,    FORMAT_UYVY, FORMAT_YUV422P,
                                                 FORMAT_YUV420P, FORMAT_NV12, FORMAT_YUV444P};

using Effect = Status (*)(const Beautifier&);

// Where a drawn face lies. Places on it are given on the upright face, from its origin (which the
// scene names), and are `scale` pixels to the unit.
struct DrawnFace {
  Point origin;
  double degrees = 0;
  double scale = 1;

  support::Similarity map() const { return {{}, support::ToVec2(origin), scale, degrees}; }
  Point operator()(support::Vec2 place) const { return support::Round(map()(place)); }

  Rect SquareAt(support::Vec2 place, double side) const {
    const Point centre = (*this)(place);
    const int pixels = static_cast<int>(side * scale);
    return {centre.x - pixels / 2, centre.y - pixels / 2, pixels, pixels};
  }
};

class DrawnScene {
 public:
  static constexpr support::Rgba kSkin = {200, 150, 125};

  // Runs an effect on a fresh copy of `original`, in `result`.
  template <typename Run>
  Status Apply(Run effect) {
    result = original;
    beautifier.image = *result.image();
    return effect(beautifier);
  }

  // What each effect gives, and whether it changes the picture (as many as are given; the rest
  // should not).
  template <size_t kCount>
  void ExpectEach(const Effect (&effects)[kCount], const std::array<Status, kCount>& results,
                  const std::array<bool, kCount>& changes, const std::string& name) {
    for (size_t i = 0; i < kCount; ++i) {
      EXPECT_EQ(Apply(effects[i]), results[i]) << name << ", effect " << i;
      EXPECT_EQ(result != original, changes[i]) << name << ", effect " << i;
    }
  }

  void ExpectEachSurvivesEachFailedAllocation(std::span<const Effect> effects) {
    for (const Effect effect : effects) {
      test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
        beautifier.heap = &heap;
        return Apply(effect);
      });
    }
    beautifier.heap = &DefaultHeap();
  }

  support::Frame original;
  support::Frame result = original;
  Beautifier beautifier;

 protected:
  using Points = std::array<Point, FACE_POINT_COUNT>;

  // A beautifier of the picture's size on the default heap, with an entry, points and a zeroed
  // record for each face, for the scene to fill.
  DrawnScene(const support::Picture& picture, ImageFormat format, Size size, size_t faceCount)
      : original(picture, format), points_(faceCount), entries_(faceCount) {
    beautifier.heap = &DefaultHeap();
    beautifier.workSize = size;
    beautifier.faceEntries = entries_;
    beautifier.faceRecords = HeapArray<FaceCacheRecord>::Zeroed(DefaultHeap(), faceCount);
  }

  // Skin, with the pixels of the square of `side` round each face's origin painted as `paint` says
  // for their places on the face (nothing: skin).
  template <typename Paint>
  static support::Picture Draw(Size size, std::span<const DrawnFace> faces, double side,
                               Paint paint) {
    support::Picture picture(size.width, size.height, kSkin);
    for (const DrawnFace& face : faces) {
      const Rect box = Intersect(face.SquareAt({}, side), Bounds(size));
      for (int y = box.y; y < Bottom(box); ++y) {
        for (int x = box.x; x < Right(box); ++x) {
          const support::Vec2 place = face.map().Inverse()(support::ToVec2({x, y}));
          if (const std::optional<support::Rgba> colour = paint(place)) picture.at(x, y) = *colour;
        }
      }
    }
    return picture;
  }

  // The entry of a face with the given landmarks, whose eyes lie 40 to either side of `eyes` (the
  // middle between them): a face square of 176 centred 40 below it and eye squares of 40, each cut
  // to the picture.
  static FaceEntry EntryOf(const DrawnFace& face, support::Vec2 eyes, int id, Size size,
                           Points& points) {
    const auto square = [&](support::Vec2 offset, double side) {
      return Intersect(face.SquareAt(eyes + offset, side), Bounds(size));
    };
    return {{.id = id,
             .rect = square({0, 40}, 176),
             .angle = static_cast<int>(face.degrees),
             .firstEyeBox = square({-40, 0}, 40),
             .secondEyeBox = square({40, 0}, 40),
             .points = points.data(),
             .pointCount = FACE_POINT_COUNT},
            /*valid=*/true,
            /*landmarksPlausible=*/true};
  }

  std::vector<Points> points_;
  std::vector<FaceEntry> entries_;
};

// Scenes for the tests that the sanitizers judge: pictures from 2 x 2 to 160 x 140 pixels (every
// tenth up to 2000 wide), each with one face anywhere on it at any turn, in each format in turn.
class WildScenes {
 public:
  WildScenes(unsigned seed, int largestScalePercent)
      : random_(seed), largestScalePercent_(largestScalePercent) {}

  int Between(int low, int high) { return low + static_cast<int>(random_() % (high - low + 1)); }
  Point Within(int reach) { return {Between(-reach, reach), Between(-reach, reach)}; }

  template <typename Scene>
  Scene Next(int round) {
    const Size size = {2 * Between(1, round % 10 == 0 ? 1000 : 80), 2 * Between(1, 70)};
    const DrawnFace face = {{Between(0, size.width), Between(0, size.height)},
                            1.0 * Between(-180, 180),
                            Between(10, largestScalePercent_) / 100.0};
    return Scene(size, {face}, kEffectFormats[round % std::size(kEffectFormats)]);
  }

 private:
  std::minstd_rand random_;
  int largestScalePercent_;
};

}  // namespace mirel::test
