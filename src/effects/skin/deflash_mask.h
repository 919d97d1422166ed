// The skin of the faces as closed areas, which take in the shine that they surround.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/status.h"
#include "effects/skin/colour_cloud.h"
#include "image/channel.h"
#include "image/plane.h"
#include "state/beautifier.h"
#include "state/face_points.h"

namespace mirel {

// Pixels for each sample of the mask, across and down.
inline constexpr int kDeflashMaskScale = 8;

// The face inside its jaw and its brows' ends raised by 0.7 eye distances, in image pixels: skin,
// whatever its colour, but for the eyes and the mouth that deflash spares. Empty without
// landmarks.
class FaceOutline {
 public:
  FaceOutline() = default;
  explicit FaceOutline(const FaceEntry& face);

  bool found() const { return found_; }
  bool Holds(Point pixel) const;

 private:
  static constexpr int kBrowEnds[] = {3, 0, 6, 9};
  std::array<Point, kJawPoints.count + std::size(kBrowEnds)> corners_ = {};
  bool found_ = false;
};

// What the stages of deflash find out about one face.
struct DeflashFace {
  const FaceEntry* entry = nullptr;
  FaceOutline outline;  // Drawn from its landmarks when the mask is built.
  std::optional<ColourCloud> skinColours;
  std::optional<Yuv> deflashMean;  // Of its skin, if any was found.
  bool deflashFace = false;        // Whether it shines.
  int deflashPeak = 0;             // The brightest blurred luma of its skin.
  uint8_t deflashStep = 0;         // How far its targets are blurred, in work pixels.
};

// Makes a mask that covers the image and is not 0 on skin, and sets the faces' `outline` and
// `deflashMean`.
// kNotApplicable when no face has any skin.
Status BuildDeflashMask(const Beautifier& beautifier, std::span<DeflashFace> faces,
                        GrayImage& mask);

}  // namespace mirel
