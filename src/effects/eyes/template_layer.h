// A built-in template made ready for one eye.
#pragma once

#include <array>

#include "base/heap.h"
#include "base/status.h"
#include "effects/eyes/eye_mesh.h"
#include "image/plane.h"

namespace mirel {

// A layer without a mask draws nothing.
struct TemplateLayer {
  GrayImage mask;
  const EyeMesh* mesh = nullptr;
  PointArray points = {};  // The mesh's points on the mask.
};

// For the first eye and, mirrored, for the second.
using TemplateLayerPair = std::array<TemplateLayer, 2>;

// Loads an entry of kResourceTable. After an error, a layer that could not be made has no mask.
Status LoadTemplateLayers(Heap& heap, int entry, const EyeMeshPair& meshes,
                          TemplateLayerPair& layers);

}  // namespace mirel
