// The buffers of a frame: the working image, the colour class map and the integral images that
// the scan reads, in the one or two buffer sets of a detector, with their statistics.
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "detector/cascade/integral_image.h"
#include "detector/frame_statistics.h"
#include "mirel/types.h"

namespace mirel::detector {

// An 8-bit plane, then (for the working image) U V pairs at half resolution in both directions.
// `width` is even and is also the row stride.
struct WorkingImage {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  uint8_t* raw;  // Its own pixels, where `data` points unless a frame is read where it is.

  uint8_t* luma() const { return data; }
  uint8_t* chroma() const { return data + width * height; }
};

// One class 0, 1 or 2 per 2 x 2 block of the working image.
struct ColourClassMap {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
};

struct BufferSet {
  WorkingImage* working;
  uint32_t mapsBuilt;
  IntegralImage* integral;
  IntegralImage* squared;
  ColourClassMap* colourMap;
  IntegralImage* colourIntegral;
  IntegralImage* neutralIntegral;  // Counts the cells too grey for their class to mean skin.
  Rect scanRegion;
  Rect mapRegion;
};

// The maps of one buffer set and the pixels that they point at. The sets point at the records,
// and trade them in video.
struct MapStorage {
  WorkingImage working;
  IntegralImage integral;
  IntegralImage squared;
  ColourClassMap colourMap;
  IntegralImage colourIntegral;
  IntegralImage neutralIntegral;
  HeapArray<uint8_t> workingPixels;
  HeapArray<uint32_t> integralSums;
  HeapArray<uint32_t> squaredSums;
  HeapArray<uint8_t> classes;
  HeapArray<uint32_t> classSums;
  HeapArray<uint32_t> neutralSums;

  // For a working image of width x height, both even; nullptr when a buffer is refused.
  static HeapPtr<MapStorage> Allocate(Heap& heap, uint32_t width, uint32_t height);
};

// The buffer sets of the frame and their statistics. The scan reads `scan`; in video with double
// buffering `second` holds the kept frame of the cycle, and the two trade places.
struct FrameBuffers {
  FrameStatistics* statistics;  // Of the frame in `scan`.
  FrameStatistics firstStatistics;
  BufferSet scan;
  FrameStatistics* secondStatisticsPointer;
  FrameStatistics secondStatistics;
  BufferSet second;
  HeapPtr<MapStorage> storage[2];  // What the two sets point at, in either order.
  Rect conversionRegion;           // Where the next frame is converted between full scans.
  uint32_t regionConverted;        // Only that region of this frame was.
  uint32_t squaredSumShift;        // Of the squared sums of the maps, from the frame's size.
  uint32_t colourParameter;        // 0..25, from the colourfulness of the frame measured last.
};

}  // namespace mirel::detector
