// The drawings of the built-in templates, each family in the order of kResourceTable.
#pragma once

#include <vector>

#include "base/geometry.h"
#include "tools/templates/brushes.h"

namespace mirel::templates {

// The smallest box round a mask's weights, all four edges included, and the largest weight.
struct MaskLimits {
  int left;
  int top;
  int right;
  int bottom;
  int peak = 255;
};

// The drawings are in the template's pixels.
struct Artwork {
  Size size;
  MaskLimits limits;
  Drawing mask;   // Fills its limits, and is scaled to their peak.
  Drawing image;  // Empty but for catchlights.
};

// The drawing, faded out toward the edges of the box over this many pixels, and cut off there.
Drawing Confined(Drawing drawing, const MaskLimits& box, double fade);

std::vector<Artwork> DrawEyeshadows();
std::vector<Artwork> DrawCatchlights();
Artwork DrawEyeCirclesBowl();
std::vector<Artwork> DrawEyeliners();
std::vector<Artwork> DrawUpperLashes();
std::vector<Artwork> DrawLowerLashes();

}  // namespace mirel::templates
