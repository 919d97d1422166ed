// Draws a template through its triangle mesh.
#pragma once

#include "base/geometry.h"
#include "effects/eyes/template_layer.h"
#include "image/channel.h"

namespace mirel {

// Pulls each sample under the mesh toward `target` by template * strength / 65536, for a strength
// of at most 256. `points` is where the mesh lies on the canvas, which it may leave; its
// coordinates are below 2^18 either way. Triangles without area draw nothing.
void RenderTemplateOnMesh(const Channel& canvas, const TemplateLayer& layer, const Point* points,
                          int target, int strength);

}  // namespace mirel
