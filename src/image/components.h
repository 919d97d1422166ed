// The 8-connected components of one value in a mask.
#pragma once

#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/plane.h"

namespace mirel {

// One component, in the coordinates of the labelled plane.
struct Blob {
  // What a pixel of the bounding box is to this component.
  enum class Code : uint8_t { kBackground, kOtherComponent, kFringe, kMember };

  Rect box{};               // Its last column is Right(box) - 1.
  Plane<Code> mask;         // Of the box.
  HeapArray<Point> points;  // Breadth first from the last pixel in scan order.
  bool valid = true;        // Whether PaintComponents paints it.
  bool kept = false;        // Set by SelectComponentsByArea.

  int area() const { return points.size(); }

  bool contains(Point point) const {
    return Contains(box, point) && mask.at(point.x - box.x, point.y - box.y) == Code::kMember;
  }
};

using BlobList = HeapArray<Blob>;

// Replaces `blobs` by the components of `value` inside the rectangle, ordered by their bottom row
// and, within one, by when the scan met them. kNotApplicable when there is none; kBadArgument when
// the rectangle is not inside the plane. `blobs` is empty unless the result is kOk.
Status LabelComponents(Heap& heap, ConstGrayView plane, const Rect& rect, uint8_t value,
                       BlobList& blobs);

// Of the valid blobs that are not kept yet, keeps those larger than `minArea` and invalidates the
// others. If there are such blobs but none is larger, changes nothing and gives kNotApplicable.
Status SelectComponentsByArea(BlobList& blobs, int64_t minArea);

// Writes `value` over the pixels of one blob, valid or not.
void PaintComponent(GrayView plane, const Blob& blob, uint8_t value);

// Paints the valid blobs and returns their number.
int PaintComponents(GrayView plane, const BlobList& blobs, uint8_t value);

}  // namespace mirel
