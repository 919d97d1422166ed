// Pixels for the targets: planes of exactly the bytes that their records describe, filled from
// the input, and a cartoon face on a luma plane for the detector to find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mirel::fuzz {

// Where one plane lies: in which buffer, at which offset from the buffer's origin, and its rows.
// A stride may be negative.
struct PlaneLayout {
  int buffer = 0;
  ptrdiff_t offset = 0;
  int rowBytes = 0;
  int rows = 0;
  ptrdiff_t stride = 0;
};

// Buffers of exactly the bytes that their planes reach, so that reading beyond them shows.
class PlaneMemory {
 public:
  static constexpr int kBuffers = 3;

  void Allocate(std::span<const PlaneLayout> planes);

  // The first row of a plane; a plane without bytes gets the address of its buffer, or of the
  // first one, so that it is not NULL.
  uint8_t* FirstRow(const PlaneLayout& plane);

 private:
  std::vector<uint8_t> buffers_[kBuffers];
  ptrdiff_t origins_[kBuffers] = {};
};

// Fills every byte that the plane's rows hold with the pattern, shifted from row to row.
void FillRows(uint8_t* firstRow, int rowBytes, int rows, ptrdiff_t stride,
              std::span<const uint8_t> pattern);

// A face `side` pixels wide about (centreX, centreY): a bright oval with dark eyes, brows and
// mouth.
struct Cartoon {
  int centreX = 0;
  int centreY = 0;
  int side = 0;
};

void DrawCartoon(uint8_t* firstRow, int width, int height, ptrdiff_t stride, const Cartoon& face);

}  // namespace mirel::fuzz
