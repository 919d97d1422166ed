// A beautifier set up by hand for the mesh warp: a textured picture, faces at the work size and
// slimming outlines like those that face analysis measures.
#pragma once

#include <cmath>
#include <vector>

#include "base/trig.h"
#include "state/beautifier.h"
#include "support/frame.h"
#include "support/picture.h"

namespace mirel::test {

// Fine detail that shows where every pixel went: each pixel differs from its neighbours.
inline support::Picture Texture(int width, int height) {
  support::Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto wave = [&](double fx, double fy, double phase) {
        return static_cast<uint8_t>(128 + 100 * std::sin(fx * x + fy * y + phase));
      };
      picture.at(x, y) = {wave(0.21, 0.05, 0), wave(0.03, 0.17, 1), wave(0.11, 0.13, 2)};
    }
  }
  return picture;
}

struct SceneFace {
  Point centre;
  int eyeDistance;
  int roll = 0;  // Clockwise.
};

class WarpScene {
 public:
  WarpScene(Heap& heap, const support::Frame& frame, const std::vector<SceneFace>& faces, int level)
      : image_(*frame.image()) {
    beautifier.heap = &heap;
    beautifier.image = image_;
    beautifier.workSize = SizeOf(image_);
    beautifier.faceSlimmingLevel = level;
    for (size_t i = 0; i < faces.size(); ++i) entries.push_back(EntryOf(faces[i], i + 1));
    beautifier.faceEntries = entries;
    beautifier.faceRecords = HeapArray<FaceCacheRecord>::Zeroed(heap, faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
      Outline(faces[i], entries[i], beautifier.faceRecords[i]);
  }

  FaceCacheRecord& record(int index = 0) { return beautifier.faceRecords[index]; }

  Beautifier beautifier;
  std::vector<FaceEntry> entries;

 private:
  static Rect SquareAt(Point centre, int side) {
    return {centre.x - side / 2, centre.y - side / 2, side, side};
  }

  // Eyes a little above the middle of a square of 2.2 eye distances, turned with the face.
  static FaceEntry EntryOf(const SceneFace& face, int id) {
    FaceEntry entry = {};
    entry.id = id;
    entry.valid = true;
    entry.angle = face.roll;
    const int side = 22 * face.eyeDistance / 10;
    entry.rect = SquareAt(face.centre, side);
    const int eyeSide = face.eyeDistance / 3;
    for (const int sign : {-1, 1}) {
      const Point upright = {face.centre.x + sign * face.eyeDistance / 2,
                             face.centre.y - 23 * side / 100};
      const Rect box = SquareAt(RotatePoint(upright, face.centre, -face.roll), eyeSide);
      (sign < 0 ? entry.firstEyeBox : entry.secondEyeBox) = box;
    }
    return entry;
  }

  // Four eye distances wide and two thirds of the way from the face's height to five.
  static void Outline(const SceneFace& face, const FaceEntry& entry, FaceCacheRecord& record) {
    const int d = face.eyeDistance;
    const Rect& rect = entry.rect;
    const int marginX = (4 * d - rect.width) / 2;
    const int marginY = (5 * d - rect.height) / 3;
    const Rect box = RectFromEdges(rect.x - marginX, rect.y - marginY, Right(rect) + marginX,
                                   Bottom(rect) + marginY);
    const Point corners[] = {{box.x, box.y},
                             {Right(box) - 1, box.y},
                             {Right(box) - 1, Bottom(box) - 1},
                             {box.x, Bottom(box) - 1}};
    for (int i = 0; i < 4; ++i) {
      record.slimCorners[i] = RotatePoint(corners[i], Centre(rect), -face.roll);
    }
    record.faceId = entry.id;
    record.jawLeftOffset = -33 * d / 20;
    record.jawRightOffset = 33 * d / 20;
    record.slimFaceSize = SizeOf(rect);
    record.slimCenter = Centre(rect);
    record.slimmingValid = record.slimmingComputed = true;
  }

  EngineImage image_;
};

}  // namespace mirel::test
