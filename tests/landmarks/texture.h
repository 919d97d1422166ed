// A grey plane for the tests of shrinking and warping.
#pragma once

#include "image/plane.h"

namespace mirel::landmarks {

// Fine detail everywhere, so that a pixel shrunk or sampled from the wrong place shows.
inline GrayImage Texture(Size size) {
  GrayImage texture = GrayImage::Allocate(DefaultHeap(), size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      texture.at(x, y) = static_cast<uint8_t>((x * 7 + y * 13 + (x * y >> 3)) ^ (x >> 4));
    }
  }
  return texture;
}

}  // namespace mirel::landmarks
