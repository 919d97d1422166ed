// Between a bitmap's R G B A bytes and FORMAT_YUYV, by the tables of mirel/colour_tables.h.
//
// Both views count bytes: four and two for a pixel. The last pixel of an odd width keeps its own
// luma and comes back with its neighbour's chroma.
#pragma once

#include "image/plane.h"

namespace mirel {

// Alpha is ignored.
void ConvertRgbaToYuyv(ConstGrayView rgba, GrayView yuyv);

// Alpha is kept.
void ConvertYuyvToRgba(ConstGrayView yuyv, GrayView rgba);

}  // namespace mirel
