// The colour class map: a class 0, 1 or 2 for each 2 x 2 block of the working image, from its
// chroma and one luma sample, and its integral image, which gives the class total of a box.
#pragma once

#include <cstdint>

#include "detector/cascade/classify_window.h"
#include "detector/cascade/integral_image.h"
#include "detector/frame_buffers.h"
#include "mirel/types.h"

namespace mirel::detector {

// The class of one cell; k (0..25) widens the band of class 1.
uint8_t ColourClass(int32_t u, int32_t v, int32_t luma, int32_t k);

// The cells of the map region of the scan set, from its working image and the frame's colour
// parameter.
void BuildColourClassMap(const FrameBuffers& frame);

// The integral image of the cells under `region` (in working-image pixels, halves rounded
// outward), cut at the map's edges, at the cells' own positions.
void BuildColourClassIntegral(const ColourClassMap& map, uint32_t dstStride, uint32_t* dst,
                              const Rect& region);

// Whether a cell's chroma lies so near grey that its class says nothing of skin: the cells of a
// black-and-white print on a coloured page.
constexpr bool IsNeutralCell(int32_t u, int32_t v) {
  constexpr int32_t kNeutralChroma = 5;
  return u >= 128 - kNeutralChroma && u <= 128 + kNeutralChroma && v >= 128 - kNeutralChroma &&
         v <= 128 + kNeutralChroma;
}

// The integral image of the neutral cells of the working image under `region`, with the layout of
// the colour class integral: 1 for each neutral cell.
void BuildNeutralCellIntegral(const WorkingImage& image, uint32_t dstStride, uint32_t* dst,
                              const Rect& region);

// I(c + w, r + h) - I(c, r + h) - I(c + w, r) + I(c, r): the class total of the cells right of
// column c and below row r, w wide and h high; 0 unless those corners lie inside the integral.
uint32_t ColourClassSum(const IntegralImage& integral, int32_t c, int32_t r, int32_t w, int32_t h);

// The sum and squared integral images of the region of the scan set, its colour class integral
// and the colour ratios; the window is pointed at them. `frameScan` is 0 for the maps of a local
// region, whose ratios are 1024. False when the region does not fit the working image; nothing
// then changes.
bool BuildFeatureMaps(FrameBuffers& frame, WindowState& window, const Rect& region, bool frameScan);

}  // namespace mirel::detector
