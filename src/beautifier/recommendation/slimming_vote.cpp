/*
 * Measures a face as 24 landmark coordinates that do not depend on its position, roll or size, and
 * lets a forest of decision trees judge them. Measuring comes first and may yield nothing; the
 * vote then walks every tree from its root to a leaf and compares the sum of the leaves with a
 * fixed threshold.
 */
#include "beautifier/recommendation/slimming_vote.h"

#include <algorithm>

#include "image/face_geometry.h"
#include "state/face_entry.h"

namespace mirel {
namespace {

// 2k stands for the x of landmark k, and 2k + 1 for its y.
constexpr std::array<int, std::tuple_size_v<SlimmingFeatures>> kSlimmingFeatureIndex = {
    96,  98, 100, 94, 102, 104, 18, 38, 48, 12, 36, 14,
    116, 54, 118, 40, 22,  95,  46, 16, 4,  20, 50, 8};

// The least sum that passes is 58980, which is 20 trees at 2949 each, or 0.72 in Q12.
constexpr int kVoteThreshold = 58979;
constexpr int kEyeDistanceUnits = 1 << 20;

// The vote also takes faces that leave the image, so nothing has checked their rectangles.
BeautifierFace WithBoundedRects(BeautifierFace face) {
  // Bounding the values keeps later sums and differences of them small.
  for (Rect* rect : {&face.rect, &face.firstEyeBox, &face.secondEyeBox}) {
    for (int32_t* value : {&rect->x, &rect->y, &rect->width, &rect->height}) {
      *value = std::clamp(*value, -kMaxPointCoordinate, kMaxPointCoordinate);
    }
  }
  return face;
}

// A leaf is known by its left child of -1. A feature equal to the threshold goes right.
int32_t TreeVote(std::span<const DecisionTreeNode> tree, const SlimmingFeatures& features) {
  const DecisionTreeNode* node = &tree[0];
  while (node->left != -1) {
    node = &tree[features[node->feature] < node->threshold ? node->left : node->right];
  }
  return node->value;
}

}  // namespace

std::optional<SlimmingFeatures> MeasureSlimmingFeatures(const BeautifierFace& face) {
  std::array<Point, FACE_POINT_COUNT> points;
  const FaceEntry entry = MakeFaceEntry(WithBoundedRects(face), points);
  // Stops here at 0, which the division below could not take.
  const int eyeDistance = EyeDistanceAndRoll(entry.firstEyeBox, entry.secondEyeBox, 0).distance;
  if (eyeDistance == 0) return {};

  const Landmarks upright = UprightLandmarks(entry);
  const Point corner = Origin(BoundingBox(upright));
  // At an eye distance of 100 this is 10485, so an offset of 50 pixels becomes 524250, about half
  // of 2^20.
  const int64_t unitsPerPixel = kEyeDistanceUnits / eyeDistance;
  SlimmingFeatures features;
  std::ranges::transform(kSlimmingFeatureIndex, features.begin(), [&](int index) {
    const Point offset = upright[index / 2] - corner;
    return SaturateToInt32((index % 2 == 0 ? offset.x : offset.y) * unitsPerPixel);
  });
  return features;
}

bool PassesSlimmingVote(const SlimmingFeatures& features, const SlimmingForest& forest) {
  int32_t sum = 0;
  for (const auto tree : forest) sum += TreeVote(tree, features);
  return sum > kVoteThreshold;
}

}  // namespace mirel
