/*
 * Sizes buffers for image planes and paints test content into them. Allocate remembers where
 * offset 0 falls in each buffer, and FirstRow relies on that, so it needs the same layouts and its
 * addresses last only until the next Allocate. FillRows and DrawCartoon walk rows from such an
 * address by a signed stride. DrawCartoon mixes in the luma already there, so filling comes first.
 */
#include "fuzz/pictures.h"

#include <algorithm>

namespace mirel::fuzz {

void PlaneMemory::Allocate(std::span<const PlaneLayout> planes) {
  ptrdiff_t low[kBuffers] = {};
  ptrdiff_t high[kBuffers] = {};
  bool used[kBuffers] = {};
  for (const PlaneLayout& plane : planes) {
    if (plane.rows < 1 || plane.rowBytes < 1) continue;
    // Negative when rows run upward: 3 rows of 10 bytes at offset 0 and stride -16 span -32 to 10,
    // so 42 bytes with the origin at 32.
    const ptrdiff_t last = (plane.rows - 1) * plane.stride;
    const ptrdiff_t first = plane.offset + std::min<ptrdiff_t>(0, last);
    const ptrdiff_t end = plane.offset + std::max<ptrdiff_t>(0, last) + plane.rowBytes;
    const int b = plane.buffer;
    // The first plane sets the bounds outright, since comparing with the initial 0 would stretch a
    // buffer whose planes start above it.
    low[b] = used[b] ? std::min(low[b], first) : first;
    high[b] = used[b] ? std::max(high[b], end) : end;
    used[b] = true;
  }
  for (int b = 0; b < kBuffers; ++b) {
    buffers_[b].assign(used[b] ? high[b] - low[b] : 0, 0);
    origins_[b] = -low[b];
  }
}

uint8_t* PlaneMemory::FirstRow(const PlaneLayout& plane) {
  std::vector<uint8_t>& buffer = buffers_[plane.buffer];
  if (buffer.empty()) return buffers_[0].data();
  if (plane.rows < 1 || plane.rowBytes < 1) return buffer.data();
  return buffer.data() + origins_[plane.buffer] + plane.offset;
}

void FillRows(uint8_t* firstRow, int rowBytes, int rows, ptrdiff_t stride,
              std::span<const uint8_t> pattern) {
  if (firstRow == nullptr) return;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = firstRow + y * stride;
    for (int x = 0; x < rowBytes; ++x) {
      row[x] =
          pattern.empty() ? static_cast<uint8_t>(x ^ y) : pattern[(x + 7 * y) % pattern.size()];
    }
  }
}

namespace {

// Whether (x, y) lies in the ellipse about (cx, cy) with the half axes a and b.
bool InEllipse(int x, int y, int cx, int cy, int a, int b) {
  // Below 40 pixels a face's brows get half height 0; without this check they would match along
  // their whole row.
  if (a <= 0 || b <= 0) return false;
  const int64_t dx = x - cx;
  const int64_t dy = y - cy;
  return dx * dx * b * b + dy * dy * a * a <= int64_t{a} * a * b * b;
}

uint8_t CartoonLuma(int x, int y, const Cartoon& face, uint8_t background) {
  const int s = face.side;
  const int cx = face.centreX;
  const int cy = face.centreY;
  const int eyeX = s * 2 / 10;
  const int eyeY = cy - s / 10;
  // The first hit wins, so the features are tested before the oval around them.
  for (const int side : {-1, 1}) {
    if (InEllipse(x, y, cx + side * eyeX, eyeY, s / 12, s / 20)) return 30;
    if (InEllipse(x, y, cx + side * eyeX, eyeY - s / 8, s / 9, s / 40)) return 60;
  }
  if (InEllipse(x, y, cx, cy + s * 3 / 10, s / 6, s / 25)) return 70;
  if (InEllipse(x, y, cx, cy + s / 10, s / 30, s / 12)) return 140;
  if (InEllipse(x, y, cx, cy, s / 2 - s / 10, s / 2)) return 180;
  return background;
}

}  // namespace

void DrawCartoon(uint8_t* firstRow, int width, int height, ptrdiff_t stride, const Cartoon& face) {
  if (firstRow == nullptr) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = firstRow + y * stride;
    // The old luma is squeezed to 40..167, darker than the oval's 180.
    for (int x = 0; x < width; ++x)
      row[x] = CartoonLuma(x, y, face, static_cast<uint8_t>(row[x] / 2 + 40));
  }
}

}  // namespace mirel::fuzz
