#include "image/box_filter.h"

#include <algorithm>

#include "image/resize.h"

namespace mirel {
namespace {

// The sum of a window of this radius just fits 32 bits.
constexpr int kMaxRadius = 2047;

// Beyond this the Q20 reciprocal of the window's area is down to two bits; such windows divide.
constexpr int kMaxReciprocalWindow = 511;

void AddRow(const uint8_t* __restrict samples, uint32_t* __restrict sums, int count) {
  for (int i = 0; i < count; ++i) sums[i] += samples[i];
}

void SubtractRow(const uint8_t* __restrict samples, uint32_t* __restrict sums, int count) {
  for (int i = 0; i < count; ++i) sums[i] -= samples[i];
}

// AddRow of one and SubtractRow of the other in one pass, the difference taken on narrower lanes.
void ExchangeRow(const uint8_t* __restrict entering, const uint8_t* __restrict leaving,
                 uint32_t* __restrict sums, int count) {
  for (int i = 0; i < count; ++i) {
    sums[i] += static_cast<uint32_t>(static_cast<int16_t>(entering[i] - leaving[i]));
  }
}

// totals[i] = sums[0] + ... + sums[i - 1]. They may wrap: their differences are still exact.
void Accumulate(const uint32_t* __restrict sums, uint32_t* __restrict totals, int count) {
  uint32_t total = 0;
  totals[0] = 0;
#pragma GCC unroll 4
  for (int i = 0; i < count; ++i) totals[i + 1] = total += sums[i];
}

// mean = sum * reciprocal / 2^20. A reciprocal that was rounded up can carry white past 255.
void ScaleWindows(const uint32_t* __restrict totals, int window, uint32_t reciprocal,
                  uint8_t* __restrict means, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t mean = ((totals[i + window] - totals[i]) * reciprocal) >> 20;
    means[i] = static_cast<uint8_t>(std::min(mean, 255u));
  }
}

// Slides down the plane with one running sum for each column. A row that has been filtered is
// still needed, as it was, until the window has passed it: a ring keeps those rows.
class BoxFilter {
 public:
  // `plane` is cut down to what the windows reach, so that its edges are all that clips them.
  BoxFilter(Heap& heap, GrayView plane, const Rect& rect, int radius)
      : plane_(plane),
        rect_(rect),
        radius_(radius),
        window_(2 * radius + 1),
        sums_(HeapArray<uint32_t>::Allocate(heap, 2 * plane.width + 1)),
        ring_(GrayImage::Allocate(heap, {plane.width, std::min(radius + 1, rect.height)})) {}

  explicit operator bool() const { return sums_ && ring_; }

  void Run() {
    const int width = plane_.width;
    std::fill_n(columnSums(), width, 0);
    int entering = 0;
    for (int y = rect_.y; y < Bottom(rect_); ++y) {
      const int last = std::min(y + radius_, plane_.height - 1);
      const int leaving = y - radius_ - 1;
      const uint8_t* left = leaving < 0         ? nullptr
                            : leaving < rect_.y ? plane_.row(leaving)
                                                : saved(leaving);
      // Down the middle of the plane one row enters and one leaves.
      if (left != nullptr && entering == last) {
        ExchangeRow(plane_.row(entering++), left, columnSums(), width);
      } else {
        for (; entering <= last; ++entering) AddRow(plane_.row(entering), columnSums(), width);
        if (left != nullptr) SubtractRow(left, columnSums(), width);
      }
      std::copy_n(plane_.row(y), width, saved(y));
      Accumulate(columnSums(), totals(), width);
      WriteMeans(plane_.row(y), entering - std::max(y - radius_, 0));
    }
  }

 private:
  uint32_t* columnSums() const { return sums_.data(); }
  uint32_t* totals() const { return sums_.data() + plane_.width; }
  uint8_t* saved(int y) const { return ring_.row(y % ring_.height); }

  void WriteMeans(uint8_t* row, int rowCount) const {
    const int wholeBegin = std::max(rect_.x, radius_);
    const int wholeEnd = std::min(Right(rect_), plane_.width - radius_);
    if (wholeBegin >= wholeEnd || window_ > kMaxReciprocalWindow) {
      return DivideWindows(row, rowCount, rect_.x, Right(rect_));
    }
    const int area = rowCount * window_;
    const int reciprocal = rowCount == window_ ? ((2 << 20) / area + 1) >> 1 : (1 << 20) / area;
    DivideWindows(row, rowCount, rect_.x, wholeBegin);
    ScaleWindows(totals() + wholeBegin - radius_, window_, reciprocal, row + wholeBegin,
                 wholeEnd - wholeBegin);
    DivideWindows(row, rowCount, wholeEnd, Right(rect_));
  }

  void DivideWindows(uint8_t* __restrict row, uint32_t rowCount, int begin, int end) const {
    for (int x = begin; x < end; ++x) {
      const int left = std::max(x - radius_, 0);
      const int right = std::min(x + radius_ + 1, plane_.width);
      row[x] =
          static_cast<uint8_t>((totals()[right] - totals()[left]) / (rowCount * (right - left)));
    }
  }

  const GrayView plane_;
  const Rect rect_;
  const int radius_;
  const int window_;
  HeapArray<uint32_t> sums_;  // The column sums, then their running totals.
  GrayImage ring_;
};

}  // namespace

Status BoxFilterPlane(Heap& heap, GrayView plane, const Rect& rect, int window) {
  return RepeatBoxFilter(heap, plane, rect, window, 1);
}

Status RepeatBoxFilter(Heap& heap, GrayView plane, const Rect& rect, int window, int passes) {
  if (window < 2 || passes < 1 || IsEmpty(rect)) return Status::kOk;
  if (!IsRectInside(rect, plane.size())) return Status::kBadArgument;

  const int radius = std::min(window / 2, kMaxRadius);
  const Rect reach = Intersect(
      RectFromEdges(rect.x - radius, rect.y - radius, Right(rect) + radius, Bottom(rect) + radius),
      plane.bounds());
  BoxFilter filter(heap, plane.crop(reach), Translate(rect, Point{} - Origin(reach)), radius);
  if (!filter) return Status::kOutOfMemory;
  for (int pass = 0; pass < passes; ++pass) filter.Run();
  return Status::kOk;
}

Status BlurredLuma(Heap& heap, const EngineImage& image, const Rect& region, int window, int passes,
                   GrayImage& blurred) {
  blurred = GrayImage::Allocate(heap, SizeOf(region));
  if (!blurred) return Status::kOutOfMemory;
  ExtractChannelDecimated(image, Component::kY, region, blurred);
  return RepeatBoxFilter(heap, blurred, window, passes);
}

}  // namespace mirel
