// Where the skin effects must act on a labelled face, where they must not, and measures of both
// beyond those that every photographed face has.
#pragma once

#include <span>
#include <vector>

#include "base/geometry.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "support/picture.h"
#include "tests/effects/photographed_face.h"

namespace mirel::test {

// The studio faces, neutral, from the lightest skin to the darkest.
inline constexpr const char* kSkinTones[] = {"030-neutral", "001-neutral", "005-neutral",
                                             "004-neutral", "008-neutral", "006-neutral",
                                             "025-neutral", "042-neutral"};

struct SkinZones {
  std::vector<Point> cheeks;    // Bare skin below the eyes, clear of nose and mouth.
  std::vector<Point> features;  // Eyes, brows and lips.
  std::vector<Point> far;       // The picture's top corners, which show the background.
  Rect face;                    // Round the face, with a margin of half an eye distance.
  Rect head;                    // The labelled square, a quarter larger on every side.
  support::Vec2 cheek;          // The middle of the left cheek.
  support::Vec2 forehead;       // Between and above the brows.
};

SkinZones ZonesOf(const support::LabelledFace& face, int width, int height);

// The mean of (luma - its 3 x 3 mean)^2.
double FineVariance(const support::Frame& frame, std::span<const Point> zone);

bool IsSameOver(const support::Frame& a, const support::Frame& b, std::span<const Point> zone);

// The largest difference of any component.
int LargestChangeOver(const support::Frame& a, const support::Frame& b,
                      std::span<const Point> zone);

// The pixels within `radius` of `centre`, and those from 2 to 3 radii away.
struct Spot {
  std::vector<Point> inside;
  std::vector<Point> ring;
};
Spot SpotAt(support::Vec2 centre, double radius);

// Adds a soft disc of `change` in red, green and blue at `centre`.
void PlantSpot(support::Picture& picture, support::Vec2 centre, double radius, int red, int green,
               int blue);

}  // namespace mirel::test
