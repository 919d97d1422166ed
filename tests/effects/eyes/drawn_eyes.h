// Drawn eyes on plain skin, with the entries and records that analysis would make of them.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "tests/effects/drawn_scene.h"

namespace mirel::test {

// The origin of each face is the middle between its eyes, which are 80 apart.
class DrawnEyes : public DrawnScene {
 public:
  // Offsets from the face's origin, before the face is turned and scaled. The first eye has the
  // smaller x.
  static constexpr support::Vec2 kEyes[2] = {{-40, 0}, {40, 0}};
  static constexpr support::Vec2 kOpening = {18, 8};  // Half axes.
  // Less than both half axes of the opening, so the whole iris shows and no lid cuts it.
  static constexpr int kIrisRadius = 7;

  // Sets every level to 255 so that no effect is idle for want of strength, then describes face i
  // at index i of the points, entries and records alike. Ids start at 1.
  DrawnEyes(Size size, const std::vector<DrawnFace>& faces, ImageFormat format = FORMAT_YUYV)
      : DrawnScene(Draw(size, faces, 120, Paint), format, size, faces.size()) {
    beautifier.eyeshadowLevel = beautifier.eyelinerLevel = beautifier.mascaraLevel = 255;
    beautifier.catchlightLevel = beautifier.eyesEnlargementLevel = 255;
    beautifier.eyeCirclesLevel = beautifier.eyesEnhancementLevel = 255;
    beautifier.eyeshadowType = beautifier.eyelinerType = beautifier.catchlightType = 1;
    beautifier.mascaraTopType = beautifier.mascaraBottomType = 1;
    beautifier.eyeshadowYuv = {Yuv{120, 140, 170}, Yuv{90, 150, 160}, Yuv{60, 140, 150}};
    for (int i = 0; i < std::ssize(faces); ++i) {
      // The order matters: the entry is built from the points, and the record takes its id and
      // rectangle from the entry.
      PlaceEyePoints(faces[i], points_[i]);
      entries_[i] = EntryOf(faces[i], {}, i + 1, size, points_[i]);
      inputFaces_.push_back(entries_[i]);
      beautifier.faceRecords[i] = RecordOf(faces[i], entries_[i]);
    }
    // Handed over only when full, since a growing vector may move its elements.
    beautifier.inputFaces = inputFaces_;
  }

 private:
  static bool IsInEllipse(support::Vec2 place, support::Vec2 centre, support::Vec2 axes) {
    // Dividing by the half axes turns the ellipse into a unit circle. With axes {18, 8}, an offset
    // of {9, 4} gives 0.71 and is inside; {18, 0} gives exactly 1 and is outside.
    return std::hypot((place.x - centre.x) / axes.x, (place.y - centre.y) / axes.y) < 1;
  }

  // Gives no colour outside both eyes. The iris is tested after the opening so that it paints over
  // it.
  static std::optional<support::Rgba> Paint(support::Vec2 place) {
    std::optional<support::Rgba> colour;
    for (const support::Vec2 eye : kEyes) {
      if (IsInEllipse(place, eye, kOpening)) colour = {235, 235, 230};
      if (IsInEllipse(place, eye, {kIrisRadius, kIrisRadius})) colour = {70, 50, 40};
    }
    return colour;
  }

  // Corners, then two on each lid, numbered as landmarks are.
  static void PlaceEyePoints(const DrawnFace& face, Points& points) {
    // At half of w the ellipse is 0.87 h high, so lid points at 0.85 h lie just within the drawn
    // edge: 6.8 against 6.9.
    const double w = kOpening.x;
    const double h = kOpening.y;
    const auto place = [&](int eye, int index, double x, double y) {
      points[index] = face(kEyes[eye] + support::Vec2{x, y});
    };
    // The first eye: inner corner 12, lower lid 13-14, outer corner 15, upper lid 16-17.
    place(0, 12, w, 0), place(0, 13, w / 2, h * 0.85), place(0, 14, -w / 2, h * 0.85);
    place(0, 15, -w, 0), place(0, 16, -w / 2, -h * 0.85), place(0, 17, w / 2, -h * 0.85);
    // The second: inner corner 18, upper lid 19-20, outer corner 21, lower lid 22-23.
    place(1, 18, -w, 0), place(1, 19, -w / 2, -h * 0.85), place(1, 20, w / 2, -h * 0.85);
    place(1, 21, w, 0), place(1, 22, w / 2, h * 0.85), place(1, 23, -w / 2, h * 0.85);
  }

  static FaceCacheRecord RecordOf(const DrawnFace& face, const FaceEntry& entry) {
    const auto iris = [&](int eye) {
      // Iris centres are relative to the corner of the entry's rectangle, not to the image.
      const Point centre = face(kEyes[eye]) - Origin(entry.rect);
      // Truncated, so a face at scale 1.5 gets radius 10 from 10.5.
      const int radius = static_cast<int>(kIrisRadius * face.scale);
      return IrisResult{.irisLocated = true,
                        .irisCenter = centre,
                        .irisRadius = radius,
                        .irisTopEdge = centre.y - radius,
                        .irisBottomEdge = centre.y + radius};
    };
    return {.faceId = entry.id,
            .firstIris = iris(0),
            .secondIris = iris(1),
            .irisFaceWidth = entry.rect.width,
            .irisFound = true,
            .firstCatchlightIris = iris(0),
            .secondCatchlightIris = iris(1),
            .catchlightFaceWidth = entry.rect.width,
            .catchlightAnalysed = true,
            .catchlightAccepted = true};
  }

  std::vector<BeautifierFace> inputFaces_;
};

}  // namespace mirel::test
