// A cartoon of a face whose geometry is known exactly, and a beautifier to analyse it with.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "beautifier/operations.h"
#include "beautifier/parameters.h"
#include "support/canvas.h"
#include "tests/testing.h"

namespace mirel::test {

inline constexpr support::Rgba kBackdrop = {60, 90, 140};

// Lengths are in eye distances, from the middle of the eyes.
struct DrawnFace {
  // The iris is 10 pixels in radius at the default eye distance of 100.
  static constexpr double kIrisRadius = 0.1;
  static constexpr double kUpperLid = -0.07;
  static constexpr double kMouthLine = 1.115;
  static constexpr double kOpening = 0.07;  // To either side of the mouth line.

  support::Vec2 eyes = {200, 160};
  double eyeDistance = 100;
  int roll = 0;
  double halfWidth = 1.1;
  double mouthHalfHeight = 0.22;
  double opening = kOpening;
  double gap = 0;  // Of dark, to either side of the mouth line, between the rows of teeth.

  support::Similarity ToImage() const { return {{}, eyes, eyeDistance, 1.0 * roll}; }
  Point At(double x, double y) const { return support::Round(ToImage()({x, y})); }

  // Only the centre turns with the roll; the sides stay parallel to the image. By default
  // SquareAt(-0.5, 0, 0.5) is {125, 135, 50, 50}.
  Rect SquareAt(double x, double y, double side) const {
    const int pixels = static_cast<int>(side * eyeDistance);
    return {At(x, y).x - pixels / 2, At(x, y).y - pixels / 2, pixels, pixels};
  }

  // Each pixel is mapped back into the face, so no roll or scale leaves holes. Pixels outside the
  // face keep their colour, which lets a second face be drawn into the same picture.
  void Draw(support::Picture& picture) const {
    const support::Similarity toFace = ToImage().Inverse();
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) Paint(toFace({1.0 * x, 1.0 * y}), picture.at(x, y));
    }
  }

  support::Picture Drawn(int width = 400, int height = 400) const {
    support::Picture picture(width, height, kBackdrop);
    Draw(picture);
    return picture;
  }

  // Without points.
  BeautifierFace Face(int id = 1) const {
    return {.size = sizeof(BeautifierFace),
            .id = id,
            .rect = SquareAt(0, 0.5, 2.2),
            .angle = roll,
            .firstEyeBox = SquareAt(-0.5, 0, 0.5),
            .secondEyeBox = SquareAt(0.5, 0, 0.5)};
  }

  // The eyes and the outer lips.
  std::vector<Point> Landmarks() const {
    // Points that are not set below stay at zero.
    std::vector<Point> points(FACE_POINT_COUNT);
    // `start` holds the half axes, and its signs choose the first point. The first eye starts at
    // its inner corner, x = -0.5 + 0.24, the second at its own, x = 0.5 - 0.24, and the lips at x
    // = -0.5; all run the same way round.
    const auto outline = [&](int first, int count, support::Vec2 centre, support::Vec2 start) {
      for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        points[first + i] =
            At(centre.x + start.x * std::cos(angle), centre.y + start.y * std::sin(angle));
      }
    };
    outline(kEyePoints.first, 6, {-0.5, 0}, {0.24, 0.1});
    outline(kEyePoints.first + 6, 6, {0.5, 0}, {-0.24, -0.1});
    outline(kOuterLipPoints.first, kOuterLipPoints.count, {0, kMouthLine},
            {-0.5, -mouthHalfHeight});
    return points;
  }

 private:
  // Later layers cover earlier ones, so the order matters: skin, white of the eye, iris, glint,
  // then lips and teeth.
  void Paint(support::Vec2 at, support::Rgba& pixel) const {
    // The squared distance from a centre, on which an ellipse of these half axes has 1.
    const auto level = [&](double x, double y, double halfX, double halfY) {
      return Squared((at.x - x) / halfX) + Squared((at.y - y) / halfY);
    };
    if (level(0, 0.4, halfWidth, 1.5) > 1) return;
    pixel = {200, 160, 135};

    // The side of the face picks the eye, so one set of tests serves both.
    const double eye = std::copysign(0.5, at.x);
    if (at.y > kUpperLid && level(eye, 0, 0.24, 0.12) < 1) {
      // Brightest, at 250, 0.1 from the eye's centre, where the iris ends, and about 220 at the
      // corners, 0.24 away.
      const auto white = static_cast<uint8_t>(250 - 1500 * Squared(std::abs(at.x - eye) - 0.1));
      pixel = {white, white, white};
      if (level(eye, 0, kIrisRadius, kIrisRadius) < 1) pixel = {50, 35, 25};
      if (level(eye, 0, 0.02, 0.02) < 1) pixel = {255, 255, 255};
    }

    if (level(0, kMouthLine, 0.5, mouthHalfHeight) < 1) {
      // The lips are reddest halfway between teeth and rim: with the default opening that is 0.12
      // from the mouth line, where green and blue are 60. At the rim, 0.22 away, they reach 90.
      const double midLip = opening + 0.05;
      const double fromMidLip = std::abs(std::abs(at.y - kMouthLine) - midLip);
      const auto pallor = static_cast<uint8_t>(60 + 300 * fromMidLip);
      pixel = {200, pallor, pallor};
      if (std::abs(at.y - kMouthLine) < opening && std::abs(at.x) < 0.46) {
        // With a gap of 0 the comparison never holds, and the teeth meet without a dark line.
        pixel = std::abs(at.y - kMouthLine) < gap ? support::Rgba{40, 40, 40}
                                                  : support::Rgba{220, 220, 220};
      }
    }
  }

  static double Squared(double value) { return value * value; }
};

// A beautifier on a heap that is checked for leaks.
class Analyser {
 public:
  Analyser() {
    constexpr BeautifierParams kParams = BlankParams();
    EXPECT_EQ(VxBeautifierCreate(&heap, &kParams, &created_), STATUS_OK);
  }
  // Runs before the member `heap` is destroyed, so the beautifier's blocks are given back before
  // the heap checks for leaks.
  ~Analyser() { created_->ops->destroy(created_); }

  Beautifier& beautifier() const { return *static_cast<Beautifier*>(created_); }
  // The result is dereferenced unchecked: ask only for an id that has been analysed.
  FaceCacheRecord& record(int id = 1) const {
    return *FindFaceRecord(beautifier().faceRecords, id);
  }

  // Frame and faces are taken by value, so temporaries can be passed; points stay with the caller.
  Status Analyse(support::Frame frame, std::vector<BeautifierFace> faces, uint32_t* ids = nullptr) {
    return BeautifierAnalyzeFaces(beautifier(), frame.image(), faces.data(),
                                  static_cast<int>(faces.size()), ids);
  }

  support::TestHeap heap;

 private:
  VxBeautifier* created_ = nullptr;
};

// The face borrows the points: the vector must outlive its use and must not be resized meanwhile.
// The non-const reference keeps temporaries out.
inline BeautifierFace WithPoints(BeautifierFace face, std::vector<Point>& points) {
  face.points = points.data();
  face.pointCount = static_cast<int>(points.size());
  return face;
}

}  // namespace mirel::test
