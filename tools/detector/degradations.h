// What real photographs do to a face: soft focus, sensor noise, strong JPEG, flat or uneven
// light, spectacles and things in front of the face. Applied to the positive windows so that the
// cascades learn faces as people photograph them, not only as clean, centred crops.
#pragma once

#include "support/canvas.h"
#include "support/random.h"
#include "tools/detector/samples.h"

namespace mirel::tools {

// Gaussian blur of standard deviation `sigma` pixels, edges repeated.
void Blur(LumaImage& image, double sigma);

// Gaussian noise of standard deviation `sigma` levels.
void AddNoise(LumaImage& image, double sigma, support::Random& random);

// The image through a greyscale JPEG of the given quality (1..100) and back.
void CompressJpeg(LumaImage& image, int quality);

// Light that falls off across the image: luma times 1 + strength * (the position along
// `direction`, -1 at one edge to 1 at the other).
void ShadeAcross(LumaImage& image, double strength, double directionDegrees);

// A flat, slightly textured block over one edge of the image, `share` of its side deep.
void CoverEdge(LumaImage& image, double share, support::Random& random);

// Spectacle frames round both eyes, with dark lenses when `tinted`.
void DrawSpectacles(LumaImage& image, support::Vec2 leftEye, support::Vec2 rightEye, bool tinted,
                    support::Random& random);

// With the given chance, some of the above, each with a chance of its own, in the order a camera
// meets them: light and things in front of the face, then focus, noise and compression. `eyes`
// may be null.
void Degrade(LumaImage& image, const support::Vec2* eyes, bool frontal, double chance,
             support::Random& random);

}  // namespace mirel::tools
