// Made-up video: photographed faces moved, zoomed, turned and dimmed over a background, frame by
// frame, and a video detector that is fed them.
#pragma once

#include <cstdint>
#include <vector>

#include "mirel/detector.h"
#include "support/canvas.h"
#include "support/dataset.h"

namespace mirel::test {

// Where one face appears in a frame: its centre and side in frame pixels, its roll, and how much
// of its light is left.
struct Placement {
  support::Vec2 centre;
  double side = 70;
  double degrees = 0;
  double light = 1;
};

// A face's photograph and labels.
struct Actor {
  support::Picture photograph;
  support::LabelledFace face;
};

// A few large, upright, frontal faces of the train split, each of another person.
std::vector<Actor> Actors(int count);

// A background picture of the train split, scaled to cover width x height; grey without them.
support::Picture Backdrop(int index, int width, int height);

// The background with each actor drawn at its placement (a disc of about 1.6 sides).
support::Picture Compose(const support::Picture& backdrop, const std::vector<Actor>& actors,
                         const std::vector<Placement>& placements);

// The bytes of a picture as DETECTOR_FORMAT_RGB24 or DETECTOR_FORMAT_NV12_CONTIGUOUS (BT.601,
// full range), and the record that describes them.
class DetectorPicture {
 public:
  explicit DetectorPicture(const support::Picture& picture,
                           uint32_t format = DETECTOR_FORMAT_RGB24);
  const DetectorImage* image() const { return &image_; }

 private:
  std::vector<uint8_t> bytes_;
  DetectorImage image_;
};

// The parameters of a video detector: colour, eyes, and a full scan every five frames.
FaceDetectorParams VideoParams(uint32_t extraFlags = 0);

}  // namespace mirel::test
