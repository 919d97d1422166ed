/*
 * Runs face slimming on the engine's image by way of a mesh warp made for this one call. The node
 * count follows from the smallest valid face, and each face with an outline adds a circular item
 * to the warp. The image is warped only if at least one item was added.
 */
#include "meshwarp/face_slimming.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "meshwarp/mesh_warp.h"
#include "meshwarp/warp_grid.h"

namespace mirel {
namespace {

// The smallest face spans this many nodes of the work image's shorter side, within the limits.
constexpr int kNodesPerSmallestFace = 17;
constexpr int kFewestNodes = 20;
constexpr int kMostNodes = 50;

// Nodes along the image's longer side: finer for smaller faces.
int NodesAlongLongerSide(const Beautifier& beautifier) {
  // With no valid face this stays at INT_MAX, the quotient is 0 and the result is kFewestNodes.
  int smallest = INT_MAX;
  for (const FaceEntry& entry : beautifier.faceEntries) {
    if (entry.valid) smallest = std::min({smallest, entry.rect.width, entry.rect.height});
  }
  if (smallest <= 0) return kMostNodes;
  const int64_t shorter = std::min(beautifier.workSize.width, beautifier.workSize.height);
  // On a shorter side of 720, a face of 300 gives 720 * 17 / 300 = 40 nodes; one of 200 gives 61,
  // cut to 50.
  return static_cast<int>(
      std::clamp<int64_t>(shorter * kNodesPerSmallestFace / smallest, kFewestNodes, kMostNodes));
}

// The same spacing both ways. A long thin image still gets two cells across.
Size NodeCounts(Size image, int alongLonger) {
  // An image of 1920 by 1080 with 40 nodes along gets 1080 * 40 / 1920 = 22 down.
  const Size nodes = image.width > image.height
                         ? Size{alongLonger, image.height * alongLonger / image.width}
                         : Size{image.width * alongLonger / image.height, alongLonger};
  return {std::max(nodes.width, MeshWarp::kMinNodes), std::max(nodes.height, MeshWarp::kMinNodes)};
}

// The circle round the face's slimming box, about the middle of its rectangle.
std::optional<WarpItemParameters> ItemOf(const Beautifier& beautifier, const FaceEntry& entry) {
  if (!entry.valid || !HasEyeBoxes(entry)) return std::nullopt;
  const Rect face = beautifier.WorkToImage(entry.rect);
  const std::optional<Quadrilateral> box = SlimmingBoxOf(beautifier.RecordOf(entry), face);
  if (!box) return std::nullopt;
  // Compares squared distances over all pairs of corners, in 64 bits, so that one root at the end
  // is enough. A box of 300 by 400 gives 250000, a diameter of 500 and a radius of 251.
  int64_t widest = 0;
  for (size_t i = 0; i < box->size(); ++i) {
    for (size_t j = i + 1; j < box->size(); ++j) {
      const Point span = (*box)[j] - (*box)[i];
      widest = std::max(widest, Square(int64_t{span.x}) + Square(int64_t{span.y}));
    }
  }
  const int diameter = SaturateToInt32(IntegerSqrt64(static_cast<uint64_t>(widest)));
  return WarpItemParameters{
      .kind = kCircularRegion, .centre = Centre(face), .radius = diameter / 2 + 1};
}

}  // namespace

Status ApplyFaceSlimming(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  const Size image = beautifier.imageSize();
  HeapPtr<MeshWarp> warp;
  const Status created =
      MeshWarp::Create(*beautifier.heap, image, NodeCounts(image, NodesAlongLongerSide(beautifier)),
                       NodeInterpolation::kBilinear, warp);
  if (created != Status::kOk) {
    // Callers see only lack of memory as a failure; an image that the warp refuses counts as not
    // applicable.
    return created == Status::kOutOfMemory ? created : Status::kNotApplicable;
  }

  bool added = false;
  for (const FaceEntry& entry : beautifier.faceEntries) {
    const std::optional<WarpItemParameters> item = ItemOf(beautifier, entry);
    if (!item) continue;
    // An early return here destroys the warp, and its destructor frees the items added so far.
    MIREL_TRY(warp->AddItem(*item));
    added = true;
  }
  if (!added) return Status::kNotApplicable;

  const Status status = warp->Apply(beautifier, beautifier.image);
  if (status == Status::kOk || status == Status::kOutOfMemory) return status;
  return Status::kNotApplicable;
}

}  // namespace mirel
