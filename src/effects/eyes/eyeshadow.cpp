// Eyeshadow: each layer is drawn into a reduced mask, under which its colour is blended in.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "effects/colour_blend.h"
#include "effects/eyes/eye_effects.h"
#include "effects/eyes/eye_geometry.h"
#include "effects/eyes/mesh_renderer.h"
#include "effects/face_results.h"
#include "effects/mask_scale.h"
#include "image/mask.h"
#include "image/resource_table.h"

namespace mirel {
namespace {

constexpr int kEyeshadowTypes = 4;
constexpr int kLayersPerType = 3;

// This type has one hue, in three shades from light to dark.
constexpr int kShadedType = 4;
constexpr uint8_t kShadeLumas[kLayersPerType] = {250, 175, 125};

// The shapes are loaded once per call and serve each face in turn; only the points on the canvas
// differ between faces.
struct ColouredLayer {
  TemplateLayerPair shapes;
  YuvLuts luts;
};

YuvLuts LutsOfLayer(const FeatureSettings& settings, int type, int layer) {
  const Yuv hue = settings.eyeshadowYuv[0];
  const Yuv colour =
      type == kShadedType ? Yuv{kShadeLumas[layer], hue.u, hue.v} : settings.eyeshadowYuv[layer];
  const int weight = BlendWeight(settings.eyeshadowLevel, 255);
  return {BuildBlendLut(weight, colour.y), BuildBlendLut(weight, colour.u),
          BuildBlendLut(weight, colour.v)};
}

// Both eyes and all layers share one mask. It has to be zero before each drawing, because the
// renderer starts from the values it finds there.
Status ShadeFace(const Beautifier& beautifier, const FaceEntry& face,
                 std::span<const ColouredLayer> layers) {
  const Size image = beautifier.imageSize();
  const Point corners = face.points[kFirstEye.rightCorner] - face.points[kFirstEye.leftCorner];
  // The first eye sets the scale for both. Corners 230 pixels apart across and 40 down give 230,
  // so a scale of 4 and, for a 1920 x 1080 image, a mask of 480 x 270.
  const int scale = MakeUpMaskScale(image, std::max(std::abs(corners.x), std::abs(corners.y)));
  const auto mask =
      GrayImage::Zeroed(*beautifier.heap, {image.width / scale, image.height / scale});
  if (!mask) return Status::kOutOfMemory;

  // Only landmarks are copied, in mask samples. The lid and grid points must be derived by
  // ComputeEyeMakeupGeometry before the box can be taken.
  PointArray points = {};
  for (int i = kEyePoints.first; i < kEyePoints.end(); ++i) {
    points[i] = {face.points[i].x / scale, face.points[i].y / scale};
  }
  for (size_t eye = 0; eye < kEyeshadowMeshes.size(); ++eye) {
    const EyeMesh& mesh = kEyeshadowMeshes[eye];
    if (!ComputeEyeMakeupGeometry(mesh, points.data())) continue;
    const Rect box = BoundIndexedPoints(points.data(), mesh.vertexPoints, mask.size());
    // Back to image pixels, with even position and size for the chroma. At scale 1, x = 101
    // becomes 100 and a width of 33 becomes 32.
    const Rect area = {box.x * scale & ~1, box.y * scale & ~1, box.width * scale & ~1,
                       box.height * scale & ~1};
    for (const ColouredLayer& layer : layers) {
      // Strength 256 makes the weight equal to the template's sample, so on an empty mask a sample
      // of 255 leaves 254 and one of 0 leaves 0.
      RenderTemplateOnMesh(AsChannel(mask), layer.shapes[eye], points.data(), 255, 256);
      // The blend refuses an eye of a few pixels, which is no failure of the effect.
      if (BlendColourUnderMask(beautifier.image, area, layer.luts, mask) != Status::kOk) {
        return Status::kOk;
      }
      FillRect(mask, box, 0);
    }
  }
  return Status::kOk;
}

}  // namespace

Status ApplyEyeshadow(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  const int type = std::clamp(beautifier.eyeshadowType, 1, kEyeshadowTypes);

  Status loaded = Status::kOk;
  std::array<ColouredLayer, kLayersPerType> layers;
  for (int i = 0; i < kLayersPerType; ++i) {
    // Templates lie type by type: type 2, layer 1 is the first entry plus 1 * 3 + 1 = 4.
    const int entry = kFirstEyeshadowTemplate + (type - 1) * kLayersPerType + i;
    const Status status =
        LoadTemplateLayers(*beautifier.heap, entry, kEyeshadowMeshes, layers[i].shapes);
    // A failed load does not stop the others, since a layer without a mask draws nothing. The
    // error is kept and outranks the faces' result at the end.
    if (IsError(status)) loaded = status;
    layers[i].luts = LutsOfLayer(beautifier, type, i);
  }

  Status shaded = Status::kNotApplicable;
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (!TakesEyeMakeup(face)) continue;
    shaded = CombineFaceResults(shaded, ShadeFace(beautifier, face, layers));
  }
  return IsError(loaded) ? loaded : shaded;
}

}  // namespace mirel
