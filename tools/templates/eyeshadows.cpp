// Four looks of three airbrushed layers each, and the bowl under the eye.
#include <cmath>

#include "tools/templates/artwork.h"
#include "tools/templates/model_eye.h"

namespace mirel::templates {
namespace {

constexpr Size kShadowSize = {150, 102};
constexpr double kFadeToLimits = 9;
constexpr double kLidFeather = 0.035;

// Each stroke is blended out by a wider, faint one, as with a clean brush.
Artwork Shadow(const MaskLimits& limits, const std::vector<std::vector<Dab>>& strokes) {
  constexpr double kBlendReach = 0.24;
  constexpr double kBlendOpacity = 0.1;
  std::vector<Drawing> drawings;
  for (std::vector<Dab> dabs : strokes) {
    drawings.push_back(Airbrush(dabs));
    for (Dab& dab : dabs) dab.reach += kBlendReach;
    drawings.push_back(Faded(Airbrush(dabs), kBlendOpacity));
  }
  const Drawing mask = OnTemplate(Layered(drawings), kLidFeather, kEyeshadowMeshes[0], kShadowSize);
  return {kShadowSize, limits, Confined(mask, limits, kFadeToLimits)};
}

Dab Upper(double share, double away, double reach, double opacity) {
  return {AboveUpperLid(share, away), reach, opacity};
}

Dab Lower(double share, double away, double reach, double opacity) {
  return {BelowLowerLid(share, away), reach, opacity};
}

}  // namespace

std::vector<Artwork> DrawEyeshadows() {
  return {
      // Classic: a V at the outer corner, a wash over the lid, depth along the lashes.
      Shadow({14, 17, 70, 77, 217}, {{{{-0.03, -0.05}, 0.17, 0.8},
                                      {{-0.08, -0.17}, 0.25, 1},
                                      {{0.02, -0.27}, 0.25, 0.8},
                                      {{0.2, -0.33}, 0.2, 0.4}}}),
      Shadow({51, 15, 140, 72, 183}, {{Upper(0.15, 0.1, 0.28, 0.7), Upper(0.4, 0.09, 0.32, 1),
                                       Upper(0.65, 0.08, 0.3, 0.9), Upper(0.9, 0.06, 0.18, 0.45)}}),
      Shadow({31, 40, 134, 83, 255}, {{{{-0.14, -0.1}, 0.08, 0.4},
                                       Upper(0.08, 0.04, 0.13, 1),
                                       Upper(0.35, 0.02, 0.13, 1),
                                       Upper(0.65, 0.01, 0.1, 0.8),
                                       Upper(0.92, 0.01, 0.07, 0.3)}}),

      // Winged: light at the nose, deepening outward into a sweep toward the temple.
      Shadow({80, 15, 143, 84, 128}, {{Upper(0.48, 0.1, 0.3, 0.8), Upper(0.7, 0.09, 0.3, 1),
                                       Upper(0.95, 0.06, 0.18, 0.8), Lower(0.93, 0.02, 0.1, 0.4)}}),
      Shadow({19, 16, 97, 75, 142}, {{{{-0.22, -0.26}, 0.17, 0.5},
                                      {{0, -0.22}, 0.28, 1},
                                      Upper(0.3, 0.1, 0.3, 1),
                                      Upper(0.5, 0.08, 0.24, 0.6)}}),
      Shadow({17, 31, 105, 92, 183}, {{{{-0.31, -0.21}, 0.07, 0.45},
                                       {{-0.13, -0.12}, 0.14, 0.95},
                                       Upper(0.12, 0.04, 0.17, 1),
                                       Upper(0.38, 0.02, 0.13, 0.8),
                                       Upper(0.62, 0.01, 0.09, 0.3)},
                                      {{{-0.12, -0.07}, 0.1, 0.5},
                                       Lower(0.08, 0.02, 0.11, 0.7),
                                       Lower(0.3, 0.02, 0.1, 0.55),
                                       Lower(0.58, 0.01, 0.07, 0.2)}}),

      // Smoky: the inner and the outer half of the lid, and smoke all round the eye.
      Shadow({75, 21, 138, 79, 154}, {{Upper(0.45, 0.13, 0.28, 0.9), Upper(0.68, 0.12, 0.28, 1),
                                       Upper(0.92, 0.06, 0.18, 0.7)}}),
      Shadow(
          {21, 21, 86, 74, 211},
          {{{{-0.08, -0.1}, 0.22, 0.8}, {{0.03, -0.23}, 0.29, 1}, Upper(0.38, 0.13, 0.27, 0.8)}}),
      Shadow({17, 31, 133, 92, 255},
             {{{{-0.15, -0.08}, 0.13, 0.45},
               Upper(0.08, 0.03, 0.2, 1),
               Upper(0.35, 0.02, 0.2, 1),
               Upper(0.65, 0.02, 0.17, 0.9),
               Upper(0.93, 0.01, 0.1, 0.4)},
              {Lower(0.02, 0.02, 0.15, 0.75), Lower(0.28, 0.02, 0.14, 0.8),
               Lower(0.6, 0.015, 0.11, 0.55), Lower(0.88, 0.01, 0.07, 0.2)}}),

      // One hue: a highlight at the inner corner, a round dome, a darker base.
      Shadow({95, 24, 140, 71, 120}, {{Upper(0.66, 0.1, 0.24, 0.7), Upper(0.82, 0.07, 0.22, 1),
                                       Upper(0.97, 0.04, 0.13, 0.9)}}),
      Shadow({29, 15, 112, 67, 220}, {{{{-0.06, -0.17}, 0.2, 0.5},
                                       Upper(0.22, 0.13, 0.3, 0.95),
                                       Upper(0.45, 0.12, 0.32, 1),
                                       Upper(0.66, 0.1, 0.24, 0.6)}}),
      Shadow({27, 32, 135, 84, 209}, {{{{-0.13, -0.08}, 0.12, 0.5},
                                       Upper(0.08, 0.04, 0.18, 1),
                                       Upper(0.35, 0.02, 0.16, 0.95),
                                       Upper(0.65, 0.01, 0.12, 0.65),
                                       Upper(0.92, 0.01, 0.07, 0.25)},
                                      {Lower(0.02, 0.02, 0.1, 0.6), Lower(0.2, 0.01, 0.08, 0.5),
                                       Lower(0.45, 0.01, 0.06, 0.2)}}),
  };
}

Artwork DrawEyeCirclesBowl() {
  // Down the middle, at every fourth row.
  static constexpr double kProfile[] = {0,   2,   20,  48,  85,  132, 181, 219, 242,
                                        252, 256, 256, 256, 256, 256, 256, 253, 245,
                                        225, 187, 137, 87,  48,  21,  4,   -2};
  constexpr double kProfileRows = 100;
  constexpr double kMiddleColumn = 73.5;
  const auto bowl = [](Vec2 pixel) {
    const double aside = std::abs(pixel.x - kMiddleColumn);
    // The upper edge rises beside the eye's lowest point, the lower one toward both ends.
    const double rise = pixel.y < kProfileRows / 2
                            ? 3.35 * SmoothStep(1, 28, aside) - 12 * SmoothStep(32, 90, aside)
                            : 24 * SmoothStep(1, 100, aside);
    const double row = pixel.y + rise * SmoothStep(0, 8, std::abs(pixel.y - kProfileRows / 2));
    const double weight = std::clamp(Interpolate(kProfile, row / kProfileRows), 0.0, 255.0);
    return std::floor(weight * SmoothStep(79, 31.5, aside) + 0.25) / 255;
  };
  return {{150, 100}, {0, 0, 149, 98}, bowl};
}

}  // namespace mirel::templates
