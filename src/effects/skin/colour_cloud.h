// The colours of one face as a box in colour space: what smoothing and deflash take for its skin.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/geometry.h"
#include "effects/skin/principal_axes.h"
#include "image/channel.h"

namespace mirel {

// How many of the measured pixels lie within the cloud's reach along an axis: 97.5, 92.5 or 90 %.
enum class SkinPercentileMode { kGenerous, kNormal, kStrict };

class ColourCloud {
 public:
  // Of what the image has of a rectangle with even values; nothing when that is empty.
  static std::optional<ColourCloud> Measure(const EngineImage& image, const Rect& rect,
                                            SkinPercentileMode mode);

  // Lets darker pixels in when the face is dark: below a mean luma of 55, or below 100 when it
  // spans about a third of the picture's shorter side, as a deliberate portrait does.
  void AllowForDarkFace(Size face, Size picture);

  bool Contains(Yuv colour) const { return colour.y < kLumaCeiling && ContainsLit(colour); }

  // The same without the ceiling, which shine rises above.
  bool ContainsLit(Yuv colour) const {
    return colour.y > lumaFloor_ && Distance(axes_[0], colour) <= reach_[0] &&
           Distance(axes_[1], colour) <= reach_[1];
  }

 private:
  static constexpr int kLumaCeiling = 240;

  // From the mean, in Q7.
  int Distance(ColourAxis axis, Yuv colour) const {
    return std::abs((axis.y * (colour.y * 128 - mean_[0]) >> 7) +
                    (axis.u * (colour.u * 128 - mean_[1]) >> 7) +
                    (axis.v * (colour.v * 128 - mean_[2]) >> 7));
  }

  int ComputeAxisThreshold(const EngineImage& image, const Rect& rect, ColourAxis axis) const;

  SkinPercentileMode mode_;
  std::array<int32_t, 3> mean_;     // Q7.
  std::array<ColourAxis, 2> axes_;  // The two of least variance.
  std::array<int, 2> reach_;
  int lumaFloor_ = 60;
};

// Calls visit(x, y, colour) for the pixels of a rectangle whose x and width are even. Both pixels
// of a pair show the chroma of the left one.
template <typename Visit>
void ForEachPairedPixel(const EngineImage& image, const Rect& rect, Visit&& visit) {
  WithYuv(image, [&](auto pixels) {
    for (int y = rect.y; y < Bottom(rect); ++y) {
      for (int x = rect.x; x < Right(rect); x += 2) {
        const Yuv left = pixels.at(x, y);
        visit(x, y, left);
        visit(x + 1, y, Yuv{pixels.y.at(x + 1, y), left.u, left.v});
      }
    }
  });
}

}  // namespace mirel
