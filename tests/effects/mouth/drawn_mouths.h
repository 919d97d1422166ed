// Drawn mouths on plain skin, with the entries and records that analysis would make of them.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "state/beautifier.h"
#include "support/canvas.h"
#include "support/frame.h"
#include "tests/effects/drawn_scene.h"

namespace mirel::test {

// Places are given on the upright face, from the middle of its mouth. The eyes are 80 apart.
struct DrawnMouth {
  static constexpr support::Vec2 kLips = {36, 18};  // Half axes.
  static constexpr support::Vec2 kOpening = {28, 7};
  static constexpr support::Vec2 kUpperLip = {0, -13};
  static constexpr support::Vec2 kLowerLip = {0, 13};
  static constexpr support::Vec2 kCheeks[] = {{-60, -41}, {60, -41}};

  Point mouth;
  double degrees = 0;
  double scale = 1;

  support::Similarity map() const { return {{}, support::ToVec2(mouth), scale, degrees}; }
  Point operator()(support::Vec2 place) const { return support::Round(map()(place)); }

  Rect SquareAt(support::Vec2 place, double side) const {
    const Point centre = (*this)(place);
    const int pixels = static_cast<int>(side * scale);
    return {centre.x - pixels / 2, centre.y - pixels / 2, pixels, pixels};
  }
};

class DrawnMouths : public DrawnScene {
 public:
  static constexpr support::Rgba kTeeth = {141, 131, 101};  // Of luma 128.

  // `opening` fills the space between the lips.
  DrawnMouths(Size size, const std::vector<DrawnMouth>& faces, ImageFormat format = FORMAT_YUYV,
              support::Rgba opening = kTeeth)
      : DrawnScene(Draw(size, faces, opening), format, size, faces.size()) {
    beautifier.lipstickLevel = beautifier.liplinerLevel = beautifier.lipsharpeningLevel = 255;
    beautifier.teethWhiteningLevel = beautifier.blushLevel = 255;
    beautifier.lipstickYuv = beautifier.liplinerYuv = beautifier.blushYuv = {40, 110, 240};
    beautifier.lipsharpeningType = 3;
    for (int i = 0; i < std::ssize(faces); ++i) {
      entries_[i] = EntryOf(faces[i], i + 1, size, points_[i]);
      beautifier.faceRecords[i] = RecordOf(faces[i], entries_[i]);
    }
  }

  int Change(Component component, Point at) const {
    const int index = static_cast<int>(component);
    return result.sample(index, at.x, at.y) - original.sample(index, at.x, at.y);
  }

 private:
  static support::Picture Draw(Size size, const std::vector<DrawnMouth>& faces,
                               support::Rgba opening) {
    support::Picture picture(size.width, size.height, {200, 150, 125});
    for (const DrawnMouth& face : faces) {
      const Rect box = Intersect(face.SquareAt({}, 80), Bounds(size));
      for (int y = box.y; y < Bottom(box); ++y) {
        for (int x = box.x; x < Right(box); ++x) {
          const support::Vec2 place = face.map().Inverse()(support::ToVec2({x, y}));
          const auto isIn = [&](support::Vec2 axes) {
            return std::hypot(place.x / axes.x, place.y / axes.y) < 1;
          };
          if (isIn(DrawnMouth::kLips)) picture.at(x, y) = {190, 80, 95};
          if (isIn(DrawnMouth::kOpening)) picture.at(x, y) = opening;
        }
      }
    }
    return picture;
  }

  static FaceEntry EntryOf(const DrawnMouth& face, int id, Size size, Points& points) {
    // Clockwise from the left end.
    const auto onEllipse = [&](support::Vec2 axes, double halfTurns) {
      const double angle = halfTurns * std::numbers::pi;
      return face({-axes.x * std::cos(angle), -axes.y * std::sin(angle)});
    };
    for (int i = 0; i < 12; ++i) points[32 + i] = onEllipse(DrawnMouth::kLips, i / 6.0);
    for (int i = 0; i < 3; ++i) {
      points[62 + i] = onEllipse(DrawnMouth::kOpening, (i + 1) / 4.0);
      points[65 + i] = onEllipse(DrawnMouth::kOpening, -(i + 1) / 4.0);
    }
    const auto clip = [&](const Rect& rect) { return Intersect(rect, Bounds(size)); };
    return {{.id = id,
             .rect = clip(face.SquareAt({0, -49}, 176)),
             .angle = static_cast<int>(face.degrees),
             .firstEyeBox = clip(face.SquareAt({-40, -89}, 40)),
             .secondEyeBox = clip(face.SquareAt({40, -89}, 40)),
             .points = points.data(),
             .pointCount = FACE_POINT_COUNT},
            /*valid=*/true,
            /*landmarksPlausible=*/true};
  }

  static FaceCacheRecord RecordOf(const DrawnMouth& face, const FaceEntry& entry) {
    constexpr Point kPatch = {88, 56};
    const auto level = [&](support::Vec2 place) {
      const std::vector<int32_t> rows(kPatch.x, kPatch.y / 2 + static_cast<int>(place.y));
      return HeapArray<int32_t>::CopyOf(DefaultHeap(), rows);
    };
    return {.faceId = entry.id,
            .mouthUpperPath = level(DrawnMouth::kUpperLip),
            .mouthLowerPath = level(DrawnMouth::kLowerLip),
            .mouthGapPath = level({}),
            .mouthFirstColumn = 22,
            .mouthLastColumn = 66,
            .mouthPatchWidth = kPatch.x,
            .mouthFaceWidth = static_cast<int>(entry.rect.width / face.scale),
            .mouthFound = true,
            .blushDone = true,
            .blushFaceWidth = entry.rect.width,
            .firstCheek = face.SquareAt(DrawnMouth::kCheeks[0], 40),
            .secondCheek = face.SquareAt(DrawnMouth::kCheeks[1], 40)};
  }
};

}  // namespace mirel::test
