// Negative windows for the cascades: the windows of background images and of the parts of the
// photographs away from their faces that the cascade trained so far still accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/canvas.h"
#include "tools/detector/boost.h"
#include "tools/detector/samples.h"

namespace mirel::tools {

// An image to mine negatives from, with the places that must not become negatives.
struct Keep {
  support::Vec2 centre;
  double side;
};
struct NegativeImage {
  LumaImage image;
  std::vector<Keep> faces;
  bool turns = true;  // All eight turns; else only the mirror.
};

struct Mining {
  const std::vector<NegativeImage>* images;
  std::vector<uint32_t> scales;  // Empty: the image's own scan plan.
  int base;
  bool eyes;
  uint32_t seed;
  double dim;
  bool neighbours = false;  // Also the accepted neighbours of each accepted window.
  int round = 0;
  // When set, this share of the visits goes to these images instead.
  const std::vector<NegativeImage>* also = nullptr;
  double alsoShare = 0;
};

// Visits in batches, each with its own seeded draws, taken in visit order: the same negatives
// whatever the number of threads.
std::vector<Sample> Mine(const Mining& mining, const RealCascade& cascade, size_t count,
                         size_t wanted);

}  // namespace mirel::tools
