// Which pixels of the small copy are skin, as smoothing sees it.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "effects/skin/colour_cloud.h"
#include "image/channel.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

inline constexpr uint8_t kSkin = 254;
inline constexpr uint8_t kWeakSkin = 1;  // Is smoothed half as much.
inline constexpr uint8_t kNotSkin = 0;

// Skin of anybody: a wedge of the U, V plane, which keeps the further from grey the higher the
// level is.
class SkinColourModel {
 public:
  explicit constexpr SkinColourModel(int level = 0)
      : level_(level), lineOffsetA_(30972 * level), lineOffsetB_(46747 * level - 2213826) {}

  constexpr int level() const { return level_; }

  constexpr bool Admits(Yuv colour) const {
    const int redness = colour.v * kOneQ16;
    const bool isInWedge = redness + 10656 * colour.u - 9752818 > lineOffsetA_ &&
                           redness - 82831 * colour.u > lineOffsetB_;
    const bool isLipRed = colour.v >= 169 && colour.u >= 104 && colour.u <= 152;
    return isInWedge && !isLipRed && colour.u >= 90 && colour.y >= 40;
  }

 private:
  int level_;
  int32_t lineOffsetA_;
  int32_t lineOffsetB_;
};

struct SkinMap {
  GrayImage mask;  // Of the small copy's size.
  SkinColourModel colourModel;
  SkinPercentileMode percentileMode = SkinPercentileMode::kNormal;
};

// Without faces: skin is what the model admits at a level that follows the picture's saturation.
Status EstimateSkinColourModel(Heap& heap, const EngineImage& small, SkinMap& map);

// With faces: skin is what has the colours of one of them, or is enclosed by such pixels near it.
// What only the general model admits is weak skin.
Status BuildSkinRegionMap(const Beautifier& beautifier, const EngineImage& small, SkinMap& map);

// Makes weak skin of what is no skin in the mask, but is among the candidates.
void AddWeakSkin(ConstGrayView candidates, GrayView mask);

}  // namespace mirel
