/*
 * Converts pictures to raw frames in the engine's pixel formats and back, and compares such
 * frames. A table of layouts says where each component's samples lie; storing, sampling and sizing
 * the planes all go by it. The constructor picks the layout, allocates the planes, which sets the
 * strides, and then stores one component after another. The record given to the engine points into
 * the planes and is brought up to date whenever it is asked for.
 */
#include "support/frame.h"

#include <algorithm>
#include <stdexcept>

namespace mirel::support {
namespace {

constexpr uint8_t kNeutralChroma = 128;

// BT.601 studio range in Q16: the weights of R, G and B, and the offset.
using Weights = std::array<int, 4>;
// One row each for Y, U and V. The Y weights sum to 56284, which takes white to 219 + 16 = 235;
// each chroma row sums to 0, so any grey gives exactly 128.
constexpr Weights kYuvWeights[] = {{16829, 33039, 6416, 16 << 16},
                                   {-9714, -19070, 28784, 128 << 16},
                                   {28784, -24103, -4681, 128 << 16}};
// Identity weights, so that RGB goes through the same arithmetic as YUV and comes out unchanged.
constexpr Weights kRgbWeights[] = {{1 << 16, 0, 0, 0}, {0, 1 << 16, 0, 0}, {0, 0, 1 << 16, 0}};

// Adding half before the shift rounds to nearest: 1.5, held as 98304, gives 2. The clamp comes
// before the narrowing to a byte, which would otherwise wrap.
uint8_t RoundQ16(int value) { return std::clamp((value + (1 << 15)) >> 16, 0, 255); }

Rgba FromYuv(int y, int u, int v) {
  const int grey = 76309 * (y - 16);
  return {RoundQ16(grey + 104597 * (v - 128)),
          RoundQ16(grey - 25675 * (u - 128) - 53279 * (v - 128)),
          RoundQ16(grey + 132201 * (u - 128))};
}

bool IsRgb(ImageFormat format) { return format >> 28 == 5; }

}  // namespace

// Kept apart from the library's own account of the formats, so that tests can disagree with it.
struct Frame::Layout {
  // Sample n of a row lies at byte offset + n * step of that row in the plane.
  struct Placement {
    int plane;
    int offset;
    int step;
  };

  ImageFormat format;
  const char* name;
  int shiftX;
  int shiftY;
  std::vector<Placement> components;

  // The shifts are halvings and apply to chroma alone; component 0 has a sample for every pixel.
  int ShiftX(int component) const { return component > 0 ? shiftX : 0; }
  int ShiftY(int component) const { return component > 0 ? shiftY : 0; }
};

const Frame::Layout& Frame::LayoutOf(ImageFormat format) {
  // Each placement is plane, offset, step. In YUYV the second U is at byte 1 + 4 = 5. Store
  // averages two pixels or four, so an entry with a vertical shift needs a horizontal one too.
  static const Layout kLayouts[] = {
      {FORMAT_YUV444, "YUV444", 0, 0, {{0, 0, 3}, {0, 1, 3}, {0, 2, 3}}},
      {FORMAT_YUV444P, "YUV444P", 0, 0, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}},
      {FORMAT_YUYV, "YUYV", 1, 0, {{0, 0, 2}, {0, 1, 4}, {0, 3, 4}}},
      {FORMAT_UYVY, "UYVY", 1, 0, {{0, 1, 2}, {0, 0, 4}, {0, 2, 4}}},
      {FORMAT_YVYU, "YVYU", 1, 0, {{0, 0, 2}, {0, 3, 4}, {0, 1, 4}}},
      {FORMAT_YUV422SP, "YUV422SP", 1, 0, {{0, 0, 1}, {1, 0, 2}, {1, 1, 2}}},
      {FORMAT_YUV422P, "YUV422P", 1, 0, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}},
      {FORMAT_NV12, "NV12", 1, 1, {{0, 0, 1}, {1, 0, 2}, {1, 1, 2}}},
      {FORMAT_NV21, "NV21", 1, 1, {{0, 0, 1}, {1, 1, 2}, {1, 0, 2}}},
      {FORMAT_YUV420P, "YUV420P", 1, 1, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}},
      {FORMAT_GRAY8, "GRAY8", 0, 0, {{0, 0, 1}}},
      {FORMAT_RGB24, "RGB24", 0, 0, {{0, 0, 3}, {0, 1, 3}, {0, 2, 3}}},
      {FORMAT_RGB24_V9, "RGB24_V9", 0, 0, {{0, 2, 3}, {0, 1, 3}, {0, 0, 3}}},
      {FORMAT_RGB32_V3, "RGB32_V3", 0, 0, {{0, 0, 4}, {0, 1, 4}, {0, 2, 4}}},
      {FORMAT_RGB32_V4, "RGB32_V4", 0, 0, {{0, 2, 4}, {0, 1, 4}, {0, 0, 4}}},
      {FORMAT_RGB32_VB, "RGB32_VB", 0, 0, {{0, 1, 4}, {0, 2, 4}, {0, 3, 4}}},
      {FORMAT_RGB32_VC, "RGB32_VC", 0, 0, {{0, 3, 4}, {0, 2, 4}, {0, 1, 4}}},
  };
  const auto found = std::ranges::find(kLayouts, format, &Layout::format);
  if (found == std::end(kLayouts)) throw std::invalid_argument("unknown image format");
  return *found;
}

const char* FormatName(ImageFormat format) { return Frame::LayoutOf(format).name; }

Frame::Frame(const Picture& picture, ImageFormat format, int padding)
    : layout_(&LayoutOf(format)),
      padding_(padding),
      record_{format, picture.width, picture.height} {
  AllocatePlanes();
  for (int component = 0; component < std::ssize(layout_->components); ++component) {
    Store(picture, component);
  }
}

// The first component in a plane decides its size.
void Frame::AllocatePlanes() {
  for (int component = 0; component < std::ssize(layout_->components); ++component) {
    const Layout::Placement place = layout_->components[component];
    // Components that share a plane, such as U and V in NV12, must not allocate it again.
    if (!planes_[place.plane].empty()) continue;
    const int rowBytes = (width() >> layout_->ShiftX(component)) * place.step;
    const int stride = record_.planes[place.plane].stride = rowBytes + padding_;
    const size_t rows = height() >> layout_->ShiftY(component);
    // Everything starts as padding, then the loop overwrites the row bytes, so the marker stays in
    // the padding alone. Bytes that no component fills keep the neutral value, such as byte 9 of a
    // YUYV row 5 pixels wide.
    planes_[place.plane].assign(rows * stride, kPaddingByte);
    for (size_t y = 0; y < rows; ++y) {
      std::fill_n(planes_[place.plane].data() + y * stride, rowBytes, kNeutralChroma);
    }
  }
}

// A subsampled component is the mean of the pixels that share it.
void Frame::Store(const Picture& picture, int component) {
  const Weights weights = (IsRgb(format()) ? kRgbWeights : kYuvWeights)[component];
  const auto weigh = [&](Rgba p) { return weights[0] * p.r + weights[1] * p.g + weights[2] * p.b; };
  const int shiftX = layout_->ShiftX(component);
  const int shiftY = layout_->ShiftY(component);
  const Layout::Placement place = layout_->components[component];
  const int columns = width() >> shiftX;
  // A picture one pixel wide has no column of subsampled chroma, and nothing is stored for it.
  for (int y = 0; y < height() >> shiftY && columns > 0; ++y) {
    uint8_t* target = planes_[place.plane].data() + OffsetOf(component, 0, y);
    const Rgba* top = picture.pixels.data() + static_cast<size_t>(y << shiftY) * width();
    // The same row as `top` unless the component is halved vertically.
    const Rgba* bottom = top + shiftY * width();
    for (int x = 0; x < columns; ++x) {
      int sum = weigh(top[x << shiftX]);
      if (shiftX != 0) sum += weigh(top[2 * x + 1]);
      if (shiftY != 0) sum += weigh(bottom[2 * x]) + weigh(bottom[2 * x + 1]);
      // The shift divides by the number of pixels summed, and the offset is added once, after the
      // mean. Four pixels of pure blue give U = 240.
      target[x * place.step] = RoundQ16((sum >> (shiftX + shiftY)) + weights[3]);
    }
  }
}

// Column and row count the component's own samples, not pixels.
size_t Frame::OffsetOf(int component, int column, int row) const {
  const Layout::Placement place = layout_->components[component];
  return static_cast<size_t>(row) * record_.planes[place.plane].stride + column * place.step +
         place.offset;
}

EngineImage* Frame::image() {
  for (size_t i = 0; i < planes_.size(); ++i) {
    // A copied or moved frame brings along pointers into the other frame's planes, which this puts
    // right. A record that is already right is not written to.
    if (record_.planes[i].data != planes_[i].data()) record_.planes[i].data = planes_[i].data();
  }
  return &record_;
}

uint8_t Frame::sample(int component, int x, int y) const {
  if (component >= std::ssize(layout_->components)) return kNeutralChroma;
  const int shiftX = layout_->ShiftX(component);
  const int shiftY = layout_->ShiftY(component);
  // With an odd width the last pixel has no chroma of its own and repeats its neighbour's: at
  // width 5, x = 4 gives 2, held to column 1.
  const int column = std::min(x >> shiftX, (width() >> shiftX) - 1);
  const int row = std::min(y >> shiftY, (height() >> shiftY) - 1);
  if (column < 0 || row < 0) return kNeutralChroma;
  return planes_[layout_->components[component].plane][OffsetOf(component, column, row)];
}

Picture Frame::ToPicture() const {
  Picture picture(width(), height());
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      // For YUV and grey, r, g and b carry Y, U and V here. Grey has no chroma, so sample gives
      // 128 and the pixel comes out grey.
      const Rgba raw = {sample(0, x, y), sample(1, x, y), sample(2, x, y)};
      picture.at(x, y) = IsRgb(format()) ? raw : FromYuv(raw.r, raw.g, raw.b);
    }
  }
  return picture;
}

bool Frame::IsPaddingIntact() const {
  for (size_t i = 0; i < planes_.size(); ++i) {
    const int stride = record_.planes[i].stride;
    // Unused planes are empty, so their stride of 0 never gets to advance the loop.
    for (auto row = planes_[i].begin(); row != planes_[i].end(); row += stride) {
      if (std::count(row + stride - padding_, row + stride, kPaddingByte) != padding_) return false;
    }
  }
  return true;
}

// Both frames must have the same size. A changed chroma sample counts at each pixel that shows it,
// so one U byte in NV12 can mark 2 x 2 pixels.
Rect ChangedRegion(const Frame& before, const Frame& after) {
  Point low = {before.width(), before.height()};
  Point high = {-1, -1};
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      const auto differs = [&](int c) { return before.sample(c, x, y) != after.sample(c, x, y); };
      if (!differs(0) && !differs(1) && !differs(2)) continue;
      low = {std::min(low.x, x), std::min(low.y, y)};
      // Rows are visited downwards, so the current y is the lowest row so far.
      high = {std::max(high.x, x), y};
    }
  }
  // Both ends are inclusive, hence the + 1: changes at (2, 1) and (4, 3) give a 3 x 3 box at (2,
  // 1).
  return high.x < 0 ? Rect{} : Rect{low.x, low.y, high.x - low.x + 1, high.y - low.y + 1};
}

}  // namespace mirel::support
