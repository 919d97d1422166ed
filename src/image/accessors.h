// Small reads and writes that work alike on every format of IsBeautifierFormat. They find the
// layout from the image, so there is nothing to choose or store beforehand.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/geometry.h"
#include "image/channel.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// Scattered reads of whole pixels. Make one outside the loop.
class PixelReader {
 public:
  explicit PixelReader(const EngineImage& image)
      : y_(LumaOf(image)),
        u_(ReadableChannelOf(image, Component::kU)),
        v_(ReadableChannelOf(image, Component::kV)) {}

  // The nearest pixel, for any position.
  Yuv ReadPixel(int x, int y) const {
    x = std::max(x, 0);
    y = std::max(y, 0);
    return {y_.ofPixel(x, y), u_.ofPixel(x, y), v_.ofPixel(x, y)};
  }

 private:
  Channel y_;
  Channel u_;
  Channel v_;
};

// Says which of two rectangles is the brighter.
enum class Brighter { kSecondOrNeither = 1, kFirst = 2 };

// By the sums of their luma. What lies outside the image counts as black.
Brighter CompareLumaSums(const EngineImage& image, const Rect& first, const Rect& second);

// The structural similarity, in Q10, of the first rectangle's luma and the second's read from
// right to left: 1024 for mirror images. 0 unless they have one size and lie inside a valid image.
int MirrorSsim(const EngineImage& image, const Rect& first, const Rect& second);

// MirrorSsim of one pattern against many rectangles of its size, from contiguous copies of the
// luma: the pattern's, mirrored, and the area that the rectangles cover.
class MirrorMatcher {
 public:
  // Whether Create can copy the luma: a valid image holds the pattern and every rectangle with
  // its corner in `corners`, and there is one.
  static bool Fits(const EngineImage& image, const Rect& pattern, const Rect& corners);

  // For rectangles whose corners lie in `corners`, where Fits. Tests false when memory runs out.
  [[nodiscard]] static MirrorMatcher Create(Heap& heap, const EngineImage& image,
                                            const Rect& pattern, const Rect& corners);

  explicit operator bool() const { return static_cast<bool>(area_); }

  // MirrorSsim(image, pattern, {corner, pattern's size}) for a corner in `corners`.
  int Score(Point corner) const;

 private:
  GrayImage mirrored_;  // The pattern, right to left.
  GrayImage area_;
  Point origin_;  // Of the area in the image.
  int64_t sumA_ = 0;
  int64_t squaresA_ = 0;
};

// Brightens the luma under a patch that is centred in `placement` and cut off at the image's
// border. A patch value P asks for a lift of about P, weighted by (P / 256)^2; the pixel moves
// there by strength * mask / 65536 and stops at white. The mask has the patch's size.
void HighlightBlend(const EngineImage& image, ConstGrayView patch, ConstGrayView mask,
                    const Rect& placement, int strength);

}  // namespace mirel
