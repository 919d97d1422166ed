// Drawn mouths on plain skin, with the entries and records that analysis would make of them.
#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "tests/effects/drawn_scene.h"

namespace mirel::test {

// The origin of each face is the middle of its mouth. The eyes are 80 apart.
class DrawnMouths : public DrawnScene {
 public:
  static constexpr support::Vec2 kLips = {36, 18};  // Half axes.
  static constexpr support::Vec2 kOpening = {28, 7};
  static constexpr support::Vec2 kUpperLip = {0, -13};
  static constexpr support::Vec2 kLowerLip = {0, 13};
  static constexpr support::Vec2 kCheeks[] = {{-60, -41}, {60, -41}};
  static constexpr support::Rgba kTeeth = {141, 131, 101};  // Of luma 128.

  // `opening` fills the space between the lips; `innerLowerLip`, when given, the lower lip up to
  // kInnerBand beyond the opening, as the pale inner part of many lower lips.
  static constexpr double kInnerBand = 4;

  DrawnMouths(Size size, const std::vector<DrawnFace>& faces, ImageFormat format = FORMAT_YUYV,
              support::Rgba opening = kTeeth,
              std::optional<support::Rgba> innerLowerLip = std::nullopt)
      : DrawnScene(Draw(size, faces, 80, LipPainter{opening, innerLowerLip}), format, size,
                   faces.size()) {
    beautifier.lipstickLevel = beautifier.liplinerLevel = beautifier.lipsharpeningLevel = 255;
    beautifier.teethWhiteningLevel = beautifier.blushLevel = 255;
    beautifier.lipstickYuv = beautifier.liplinerYuv = beautifier.blushYuv = {40, 110, 240};
    beautifier.lipsharpeningType = 3;
    for (int i = 0; i < std::ssize(faces); ++i) {
      PlaceLipPoints(faces[i], points_[i]);
      entries_[i] = EntryOf(faces[i], {0, -89}, i + 1, size, points_[i]);
      beautifier.faceRecords[i] = RecordOf(faces[i], entries_[i]);
    }
  }

  int Change(Component component, Point at) const {
    const int index = static_cast<int>(component);
    return result.sample(index, at.x, at.y) - original.sample(index, at.x, at.y);
  }

 private:
  struct LipPainter {
    support::Rgba opening;
    std::optional<support::Rgba> innerLowerLip;

    std::optional<support::Rgba> operator()(support::Vec2 place) const {
      const auto isIn = [&](support::Vec2 axes) {
        return std::hypot(place.x / axes.x, place.y / axes.y) < 1;
      };
      std::optional<support::Rgba> colour;
      if (isIn(kLips)) colour = {190, 80, 95};
      if (innerLowerLip && place.y > 0 && isIn(kOpening + support::Vec2{0, kInnerBand})) {
        colour = innerLowerLip;
      }
      if (isIn(kOpening)) colour = opening;
      return colour;
    }
  };

  // The outer lips 32-43 clockwise from the left end, and the lip curves 62-67.
  static void PlaceLipPoints(const DrawnFace& face, Points& points) {
    const auto onEllipse = [&](support::Vec2 axes, double halfTurns) {
      const double angle = halfTurns * std::numbers::pi;
      return face({-axes.x * std::cos(angle), -axes.y * std::sin(angle)});
    };
    for (int i = 0; i < 12; ++i) points[32 + i] = onEllipse(kLips, i / 6.0);
    for (int i = 0; i < 3; ++i) {
      points[62 + i] = onEllipse(kOpening, (i + 1) / 4.0);
      points[65 + i] = onEllipse(kOpening, -(i + 1) / 4.0);
    }
  }

  static FaceCacheRecord RecordOf(const DrawnFace& face, const FaceEntry& entry) {
    constexpr Point kPatch = {88, 56};
    const auto level = [&](support::Vec2 place) {
      const std::vector<int32_t> rows(kPatch.x, kPatch.y / 2 + static_cast<int>(place.y));
      return HeapArray<int32_t>::CopyOf(DefaultHeap(), rows);
    };
    return {.faceId = entry.id,
            .mouthUpperPath = level(kUpperLip),
            .mouthLowerPath = level(kLowerLip),
            .mouthGapPath = level({}),
            .mouthFirstColumn = 22,
            .mouthLastColumn = 66,
            .mouthPatchWidth = kPatch.x,
            .mouthFaceWidth = static_cast<int>(entry.rect.width / face.scale),
            .mouthFound = true,
            .blushDone = true,
            .blushFaceWidth = entry.rect.width,
            .firstCheek = face.SquareAt(kCheeks[0], 40),
            .secondCheek = face.SquareAt(kCheeks[1], 40)};
  }
};

}  // namespace mirel::test
