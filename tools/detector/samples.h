// Training windows for the detector's cascades, cut from the labelled photographs as the engine
// would hand them to the detector: point-sampled to the analysis size, in studio-range luma, at
// the scales of the scan.
#pragma once

#include <cstdint>
#include <vector>

#include "support/dataset.h"
#include "support/random.h"

namespace mirel::tools {

// A grey picture, one byte a pixel, row stride = width.
struct LumaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// BT.601 studio-range luma, 16..235, as the engine's YUV formats carry it.
uint8_t StudioLuma(support::Rgba colour);

// The picture's pixels at `map.Inverse()` of every destination pixel, nearest (point sampling
// as the engine's resize does) or bilinear; beyond the picture the edge repeats.
LumaImage Resample(const support::Picture& picture, const support::Similarity& map, int width,
                   int height, bool bilinear);
LumaImage Resample(const LumaImage& source, const support::Similarity& map, int width, int height,
                   bool bilinear);

// The engine's analysis copy: at most 320 pixels on the longer side, point-sampled.
LumaImage AnalysisCopy(const support::Picture& picture, double* factor);

// The scales of the detector's scan plan for a frame of the given size with the engine's
// parameters (Q10): those of the 22-pixel window, then those of the 14-pixel one, each level's
// scale followed by its confirmation scale.
struct ScalePlan {
  std::vector<uint32_t> large;  // Base window 22.
  std::vector<uint32_t> small;  // Base window 14.
};
ScalePlan BuildScalePlan(int width, int height);

// The flatness shift of window classification in a frame with bright highlights, and in a dim
// one whose brightest luma is about 45.
inline constexpr uint32_t kBrightFlatness = 14;
inline constexpr uint32_t kDimFlatness = 17;

// Luma pulled toward black: 16 + (v - 16) * contrast.
void Dim(LumaImage& image, double contrast);

// One window: a (size + 1)^2 luma patch whose pixel (1, 1) is the window's top-left pixel, so
// that its corner row and column lie inside the patch.
struct Sample {
  uint32_t scale;  // Q10.
  int size;        // (base * scale) >> 10.
  std::vector<uint8_t> patch;
  uint32_t flatnessShift = kBrightFlatness;  // Of the frame that the window came from.
  uint32_t group = 0;  // The photograph it came from: windows of one group train together.
};

// The patch of the window of `size` at (x, y) of an image; (x - 1, y - 1) must lie inside.
Sample CutWindow(const LumaImage& image, int x, int y, uint32_t scale, int size);

// The image turned by symmetry 0..7 (bit 0 mirrors, bits 1-2 count quarter turns).
LumaImage Turned(const LumaImage& image, int symmetry);

// Where a point of a width x height image lies in the image that Turned makes.
support::Vec2 TurnedPoint(support::Vec2 point, int width, int height, int symmetry);

}  // namespace mirel::tools
