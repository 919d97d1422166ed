// The C functions of README.md.
#pragma once

#include <cstdint>

extern "C" {
int32_t YuyvStride(int32_t width);
// Pixels are packed: three bytes each in `rgb`, and rows of YuyvStride(width) bytes in `yuyv`.
void RgbToYuyv(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* yuyv);
void YuyvToRgb(const uint8_t* yuyv, int32_t width, int32_t height, uint8_t* rgb);
int32_t BeautifyYuyv(uint8_t* yuyv, int32_t width, int32_t height);
}
