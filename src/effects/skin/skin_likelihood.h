// The colour of one face, and masks that say how much each pixel looks like it.
#pragma once

#include <array>
#include <optional>

#include "base/geometry.h"
#include "base/status.h"
#include "effects/skin/principal_axes.h"
#include "image/channel.h"
#include "image/plane.h"

namespace mirel {

// The squared distance of a chroma from grey.
constexpr int ChromaDistance(int u, int v) { return Square(u - 128) + Square(v - 128); }

constexpr bool IsGrey(Yuv colour) {
  return (colour.u >= 119) & (colour.u <= 137) & (colour.v >= 119) & (colour.v <= 137);
}

struct FaceColourModel {
  Yuv mean;
  std::array<ColourAxis, 2> minorAxes;

  int chromaDistance() const { return ChromaDistance(mean.u, mean.v); }
};

// For an image without faces.
inline constexpr FaceColourModel kDefaultFaceColourModel = {{130, 114, 147},
                                                            {{{-96, 64, 3}, {0, 6, 127}}}};

// The images below are in a format for which IsBeautifierFormat holds.

// Of the pixels of the rectangle that are neither grey nor blue; nothing when there is none.
std::optional<FaceColourModel> ComputeRegionColourStats(const EngineImage& image, const Rect& rect);

// Writes each pixel's likelihood, 0..255, into a mask of any size that the caller has cleared. It
// falls with the distance from the model's mean along the minor axes, in the dark, and outside the
// chroma of skin. kNotApplicable, with nothing written, when no pixel has any distance.
Status RenderSkinColourMask(const EngineImage& image, const FaceColourModel& model, GrayView mask);

// Measures `model` inside a face, given at the work size, and renders its mask. kNotApplicable when
// the face has no colour.
Status BuildSkinColourMask(const EngineImage& image, const Rect& face, Size workSize, GrayView mask,
                           FaceColourModel& model);

}  // namespace mirel
