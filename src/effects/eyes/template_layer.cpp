/*
 * Decodes a template once and gives each eye its own copy of the mask, since the second eye's is
 * mirrored in place, together with the mesh's points on it.
 */
#include "effects/eyes/template_layer.h"

#include <algorithm>

#include "effects/eyes/eye_geometry.h"
#include "image/resource_table.h"

namespace mirel {

Status LoadTemplateLayers(Heap& heap, int entry, const EyeMeshPair& meshes,
                          TemplateLayerPair& layers) {
  DecodedTemplate decoded;
  MIREL_TRY(DecodeResource(heap, kResourceTable[entry], decoded));
  for (size_t eye = 0; eye < layers.size(); ++eye) {
    TemplateLayer& layer = layers[eye];
    layer.mask = GrayImage::CopyOf(heap, decoded.mask);
    if (!layer.mask) return Status::kOutOfMemory;
    layer.mesh = &meshes[eye];
    layer.points = BuildEyeTemplateGrid(*layer.mesh, layer.mask.size());
    if (!layer.mesh->mirrored) continue;
    // The points need no mirroring, as the second mesh's anchors are already given for the
    // reversed rows.
    for (int y = 0; y < layer.mask.height; ++y) std::ranges::reverse(layer.mask.span(y));
  }
  return Status::kOk;
}

}  // namespace mirel
