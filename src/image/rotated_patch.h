// Nearest-neighbour sampling along a grid that is turned by a multiple of five degrees.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// Turns a mask counter-clockwise into a plane of its new bounding size, on a background of 0.
// kBadArgument for an empty mask. `rotated` is written on success only, and may own `mask`.
Status RotateMask(Heap& heap, ConstGrayView mask, int angle, GrayImage& rotated);

// A tilted box in an image.
struct RotatedGrid {
  Point centre;  // In units of `step` pixels, like the size.
  Size size;
  int angle;  // The clockwise roll that the patch undoes.
  int step;   // Image pixels per patch pixel; at least 1.
};

// Upright copies of such a box. They are 128 where it leaves the image, and in the last column of
// a packed image.
struct RotatedPatches {
  GrayImage luma;
  GrayImage cr;
};

// The Cr (V) patch alone. kNotSupported unless IsBeautifierFormat; kBadArgument for a negative
// size.
Status FillRotatedMask(Heap& heap, const EngineImage& image, const RotatedGrid& grid,
                       GrayImage& cr);

// Both patches. kNotApplicable for an invalid image or a centre that, unscaled, lies outside it;
// otherwise fails as FillRotatedMask does.
Status BuildRotatedMask(Heap& heap, const EngineImage& image, const RotatedGrid& grid,
                        RotatedPatches& patches);

}  // namespace mirel
