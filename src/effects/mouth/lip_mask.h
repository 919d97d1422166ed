// Soft masks of the lips, drawn from splines through the mouth's points.
//
// A mask covers the whole image, reduced by MakeUpMaskScale. `points` is a face's whole point
// array; what lies outside the image is not drawn.
#pragma once

#include <algorithm>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/spline.h"
#include "base/status.h"
#include "image/plane.h"

namespace mirel {

// What the image has of the lips, with a margin of a fifth on every side. All values are even.
Rect LipRegion(const Point* points, Size image);

// Full on both lips and on the opening between them, which LipOpening then gives back at the
// image's own resolution: at half or a quarter of it, a line of the mask would cost the inner edge
// of a lip or take in the teeth.
Status BuildLipMask(Heap& heap, const Point* points, Size image, GrayImage& mask);

// The opening between the inner lip curves, in pixels of the image: on each line across the lips
// (a column when the mouth lies flat, a row when it stands on end), what lies strictly between the
// two curves. A closed mouth, whose curves meet, has none.
class LipOpening {
 public:
  LipOpening(const Point* points, Size image);

  // The pixel at a position on a line.
  Point At(int line, int position) const {
    return byColumn() ? Point{line, position} : Point{position, line};
  }

  // Calls visit(line, near, far) for each line inside the image, with the opening's positions
  // strictly between near and far.
  template <typename Visit>
  void ForEachLine(Visit visit) const {
    const int lines = byColumn() ? image_.width : image_.height;
    for (int line = std::max(firstLine_, 0); line <= std::min(lastLine_, lines - 1); ++line) {
      const auto [near, far] = std::minmax({SampleCurve(first_, line), SampleCurve(second_, line)});
      visit(line, near, far);
    }
  }

  // How far along a line the image reaches.
  int length() const { return byColumn() ? image_.height : image_.width; }

  // The corners' distance, by which what is near a curve is measured.
  int mouthWidth() const { return mouthWidth_; }

 private:
  bool byColumn() const { return axis_ == CurveAxis::kByColumn; }

  Size image_;
  CurveAxis axis_;
  Curve first_;
  Curve second_;
  int firstLine_ = 0;
  int lastLine_ = -1;
  int mouthWidth_ = 0;
};

// A line just inside the outer contour, a twelfth as thick as the mouth is high.
Status BuildLipLineMask(Heap& heap, const Point* points, Size image, GrayImage& mask);

}  // namespace mirel
