// Drawn eyes on plain skin, with the entries and records that analysis would make of them.
#pragma once

#include <cmath>
#include <vector>

#include "state/beautifier.h"
#include "support/canvas.h"
#include "support/frame.h"
#include "tests/effects/drawn_scene.h"

namespace mirel::test {

// Places are given on the upright face, from the middle between its eyes, which are 80 apart.
struct DrawnEyes {
  static constexpr support::Vec2 kEyes[2] = {{-40, 0}, {40, 0}};
  static constexpr support::Vec2 kOpening = {18, 8};  // Half axes.
  static constexpr int kIrisRadius = 7;

  Point middle;
  double degrees = 0;
  double scale = 1;

  support::Similarity map() const { return {{}, support::ToVec2(middle), scale, degrees}; }
  Point operator()(support::Vec2 place) const { return support::Round(map()(place)); }

  Rect SquareAt(support::Vec2 place, double side) const {
    const Point centre = (*this)(place);
    const int pixels = static_cast<int>(side * scale);
    return {centre.x - pixels / 2, centre.y - pixels / 2, pixels, pixels};
  }
};

class DrawnFaces : public DrawnScene {
 public:
  static constexpr support::Rgba kSkin = {200, 150, 125};

  DrawnFaces(Size size, const std::vector<DrawnEyes>& faces, ImageFormat format = FORMAT_YUYV)
      : DrawnScene(Draw(size, faces), format, size, faces.size()) {
    beautifier.eyeshadowLevel = beautifier.eyelinerLevel = beautifier.mascaraLevel = 255;
    beautifier.catchlightLevel = beautifier.eyesEnlargementLevel = 255;
    beautifier.eyeCirclesLevel = beautifier.eyesEnhancementLevel = 255;
    beautifier.eyeshadowType = beautifier.eyelinerType = beautifier.catchlightType = 1;
    beautifier.mascaraTopType = beautifier.mascaraBottomType = 1;
    beautifier.eyeshadowYuv = {Yuv{120, 140, 170}, Yuv{90, 150, 160}, Yuv{60, 140, 150}};
    for (int i = 0; i < std::ssize(faces); ++i) {
      entries_[i] = EntryOf(faces[i], i + 1, size, points_[i]);
      inputFaces_.push_back(entries_[i]);
      beautifier.faceRecords[i] = RecordOf(faces[i], entries_[i]);
    }
    beautifier.inputFaces = inputFaces_;
  }

 private:
  static bool IsInEllipse(support::Vec2 place, support::Vec2 centre, support::Vec2 axes) {
    return std::hypot((place.x - centre.x) / axes.x, (place.y - centre.y) / axes.y) < 1;
  }

  static support::Picture Draw(Size size, const std::vector<DrawnEyes>& faces) {
    support::Picture picture(size.width, size.height, kSkin);
    for (const DrawnEyes& face : faces) {
      const Rect box = Intersect(face.SquareAt({}, 120), Bounds(size));
      for (int y = box.y; y < Bottom(box); ++y) {
        for (int x = box.x; x < Right(box); ++x) {
          const support::Vec2 place = face.map().Inverse()(support::ToVec2({x, y}));
          for (const support::Vec2 eye : DrawnEyes::kEyes) {
            if (IsInEllipse(place, eye, DrawnEyes::kOpening)) picture.at(x, y) = {235, 235, 230};
            const double iris = DrawnEyes::kIrisRadius;
            if (IsInEllipse(place, eye, {iris, iris})) picture.at(x, y) = {70, 50, 40};
          }
        }
      }
    }
    return picture;
  }

  static FaceEntry EntryOf(const DrawnEyes& face, int id, Size size, Points& points) {
    // Corners, then two on each lid, numbered as landmarks are.
    const double w = DrawnEyes::kOpening.x;
    const double h = DrawnEyes::kOpening.y;
    const auto place = [&](int eye, int index, double x, double y) {
      points[index] = face(DrawnEyes::kEyes[eye] + support::Vec2{x, y});
    };
    // The first eye: inner corner 12, lower lid 13-14, outer corner 15, upper lid 16-17.
    place(0, 12, w, 0), place(0, 13, w / 2, h * 0.85), place(0, 14, -w / 2, h * 0.85);
    place(0, 15, -w, 0), place(0, 16, -w / 2, -h * 0.85), place(0, 17, w / 2, -h * 0.85);
    // The second: inner corner 18, upper lid 19-20, outer corner 21, lower lid 22-23.
    place(1, 18, -w, 0), place(1, 19, -w / 2, -h * 0.85), place(1, 20, w / 2, -h * 0.85);
    place(1, 21, w, 0), place(1, 22, w / 2, h * 0.85), place(1, 23, -w / 2, h * 0.85);
    const auto clip = [&](const Rect& rect) { return Intersect(rect, Bounds(size)); };
    return {{.id = id,
             .rect = clip(face.SquareAt({0, 40}, 176)),
             .angle = static_cast<int>(face.degrees),
             .firstEyeBox = clip(face.SquareAt(DrawnEyes::kEyes[0], 40)),
             .secondEyeBox = clip(face.SquareAt(DrawnEyes::kEyes[1], 40)),
             .points = points.data(),
             .pointCount = FACE_POINT_COUNT},
            /*valid=*/true,
            /*landmarksPlausible=*/true};
  }

  static FaceCacheRecord RecordOf(const DrawnEyes& face, const FaceEntry& entry) {
    const auto iris = [&](int eye) {
      const Point centre = face(DrawnEyes::kEyes[eye]) - Origin(entry.rect);
      const int radius = static_cast<int>(DrawnEyes::kIrisRadius * face.scale);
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
