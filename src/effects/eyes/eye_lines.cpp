// Eyeliner and mascara: templates on the line mesh, in a dark level measured round each eye.
#include <algorithm>
#include <span>

#include "effects/eyes/eye_effects.h"
#include "effects/eyes/eye_geometry.h"
#include "effects/eyes/mesh_renderer.h"
#include "image/resource_table.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr int kLineStyles = 6;

// The luma that lines are drawn in: a percentile of the eye's surroundings, divided.
struct Ink {
  int percentile;
  // 1 keeps the measured level.
  int divisor;
};

// Where the 4th percentile is 40, the liner is drawn at 20.
constexpr Ink kEyelinerInk = {4, 2};
constexpr Ink kMascaraInk = {1, 1};

Status DrawLines(const Beautifier& beautifier, std::span<const TemplateLayerPair> templates,
                 Ink ink, int strength) {
  Status status = Status::kNotApplicable;
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (!TakesEyeMakeup(face)) continue;
    // One face that takes makeup is enough for kOk, even if both its eyes are skipped below.
    status = Status::kOk;
    for (size_t eye = 0; eye < kLineMeshes.size(); ++eye) {
      const EyeMesh& mesh = kLineMeshes[eye];
      // Writes the mesh's points into the face's array, which the box and the renderer then read,
      // so it has to come first.
      if (!ComputeEyeMakeupGeometry(mesh, face.points)) continue;
      const Rect box = BoundIndexedPoints(face.points, mesh.vertexPoints, beautifier.imageSize());
      int dark = 0;
      // Measured once per eye, before anything is drawn on it, so that upper and lower lashes get
      // the same ink. A failure skips this eye only.
      if (LumaPercentileInRect(beautifier.image, box, ink.percentile, dark) != Status::kOk)
        continue;
      for (const TemplateLayerPair& layers : templates) {
        RenderTemplateOnMesh(LumaOf(beautifier.image), layers[eye], face.points, dark / ink.divisor,
                             strength);
      }
    }
  }
  return status;
}

Status LoadLineTemplateLayers(Heap& heap, int firstEntry, int type, TemplateLayerPair& layers) {
  // An out-of-range type takes the nearest style: 0 gives the first, 9 the sixth.
  const int entry = firstEntry + std::clamp(type, 1, kLineStyles) - 1;
  return LoadTemplateLayers(heap, entry, kLineMeshes, layers);
}

}  // namespace

Status ApplyEyeliner(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  TemplateLayerPair liner[1];
  const Status loaded = LoadLineTemplateLayers(*beautifier.heap, kFirstEyelinerTemplate,
                                               beautifier.eyelinerType, liner[0]);
  // Runs even when loading failed, so the faces' points are still computed; the loading error is
  // then returned in preference to the drawing's status.
  const Status drawn = DrawLines(beautifier, liner, kEyelinerInk, beautifier.eyelinerLevel);
  return IsError(loaded) ? loaded : drawn;
}

Status ApplyMascara(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  TemplateLayerPair lashes[2];
  const Status upper = LoadLineTemplateLayers(*beautifier.heap, kFirstUpperLashTemplate,
                                              beautifier.mascaraTopType, lashes[0]);
  const Status lower = LoadLineTemplateLayers(*beautifier.heap, kFirstLowerLashTemplate,
                                              beautifier.mascaraBottomType, lashes[1]);
  // Both lash templates go through one call, because a second would measure its ink on lashes
  // already drawn.
  const Status drawn = DrawLines(beautifier, lashes, kMascaraInk, beautifier.mascaraLevel);
  // The first error in loading order wins.
  return IsError(upper) ? upper : IsError(lower) ? lower : drawn;
}

}  // namespace mirel
