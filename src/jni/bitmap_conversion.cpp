#include "jni/bitmap_conversion.h"

#include <array>

#include "base/fixed_point.h"
#include "mirel/colour_tables.h"

// A C array cannot be initialised from a function, so the 256 entries are spelt out by macro.
#define MIREL_4(f, i) f(i), f(i + 1), f(i + 2), f(i + 3)
#define MIREL_16(f, i) MIREL_4(f, i), MIREL_4(f, i + 4), MIREL_4(f, i + 8), MIREL_4(f, i + 12)
#define MIREL_64(f, i) MIREL_16(f, i), MIREL_16(f, i + 16), MIREL_16(f, i + 32), MIREL_16(f, i + 48)
#define MIREL_TABLE(f) \
  { MIREL_64(f, 0), MIREL_64(f, 64), MIREL_64(f, 128), MIREL_64(f, 192) }

namespace {

// thousandths / 1000 * (value - zero), cut toward zero.
struct Term {
  int thousandths;
  int zero = 0;

  constexpr int32_t operator()(int value) const { return thousandths * (value - zero) / 1000; }
};

}  // namespace

constexpr int32_t gRGB2Y_RTable[256] = MIREL_TABLE(Term{257});
constexpr int32_t gRGB2Y_GTable[256] = MIREL_TABLE(Term{504});
constexpr int32_t gRGB2Y_BTable[256] = MIREL_TABLE(Term{98});
constexpr int32_t gRGB2U_RTable[256] = MIREL_TABLE(Term{-148});
constexpr int32_t gRGB2U_GTable[256] = MIREL_TABLE(Term{-291});
constexpr int32_t gRGB2U_BTable[256] = MIREL_TABLE(Term{439});
constexpr int32_t gRGB2V_RTable[256] = MIREL_TABLE(Term{439});
constexpr int32_t gRGB2V_GTable[256] = MIREL_TABLE(Term{-368});
constexpr int32_t gRGB2V_BTable[256] = MIREL_TABLE(Term{-71});

constexpr int32_t gYUV2RGB_YTable[256] = MIREL_TABLE((Term{1164, 16}));
constexpr int32_t gYUV2R_VTable[256] = MIREL_TABLE((Term{1596, 128}));
constexpr int32_t gYUV2G_VTable[256] = MIREL_TABLE((Term{813, 128}));
constexpr int32_t gYUV2G_UTable[256] = MIREL_TABLE((Term{391, 128}));
constexpr int32_t gYUV2B_UTable[256] = MIREL_TABLE((Term{2018, 128}));

namespace mirel {
namespace {

// Y, U and V side by side in one word, so that one look-up serves all three. A field holds the
// sum of two pixels; a negative term borrows from the next field, and the offsets pay it back.
constexpr int kFieldBits = 10;

constexpr int32_t Pack(int y, int u, int v) {
  return y + u * (1 << kFieldBits) + v * (1 << 2 * kFieldBits);
}

constexpr auto PackTables(const int32_t* y, const int32_t* u, const int32_t* v, int32_t offset) {
  std::array<int32_t, 256> packed{};
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = Pack(y[i], u[i], v[i]) + offset;
  return packed;
}

constexpr auto kRed = PackTables(gRGB2Y_RTable, gRGB2U_RTable, gRGB2V_RTable, Pack(16, 128, 128));
constexpr auto kGreen = PackTables(gRGB2Y_GTable, gRGB2U_GTable, gRGB2V_GTable, 0);
constexpr auto kBlue = PackTables(gRGB2Y_BTable, gRGB2U_BTable, gRGB2V_BTable, 0);

int32_t PackedYuv(const uint8_t* rgb) { return kRed[rgb[0]] + kGreen[rgb[1]] + kBlue[rgb[2]]; }

// Limits a sum of terms to a byte without a branch.
constexpr int kMostNegativeSum = -288;
constexpr auto kLimits = [] {
  std::array<uint8_t, 256 - 2 * kMostNegativeSum> limits{};
  for (int i = 0; i < std::ssize(limits); ++i) limits[i] = ClampToByte(i + kMostNegativeSum);
  return limits;
}();
static_assert(gYUV2RGB_YTable[0] + gYUV2B_UTable[0] >= kMostNegativeSum);
static_assert(gYUV2RGB_YTable[255] + gYUV2B_UTable[255] < 256 - kMostNegativeSum);

// What one pair of chroma samples adds to the luma term.
struct Tint {
  Tint(int u, int v)
      : red(gYUV2R_VTable[v]),
        green(-gYUV2G_VTable[v] - gYUV2G_UTable[u]),
        blue(gYUV2B_UTable[u]) {}

  void Paint(int y, uint8_t* rgb) const {
    const uint8_t* limit = &kLimits[gYUV2RGB_YTable[y] - kMostNegativeSum];
    rgb[0] = limit[red];
    rgb[1] = limit[green];
    rgb[2] = limit[blue];
  }

  int red;
  int green;
  int blue;
};

}  // namespace

void ConvertRgbaToYuyv(ConstGrayView rgba, GrayView yuyv) {
  const int width = rgba.width / 4;
  for (int y = 0; y < rgba.height; ++y) {
    const uint8_t* from = rgba.row(y);
    uint8_t* to = yuyv.row(y);
    for (int pair = 0; pair < width / 2; ++pair, from += 8, to += 4) {
      const int32_t left = PackedYuv(from);
      const int32_t right = PackedYuv(from + 4);
      to[0] = static_cast<uint8_t>(left);
      to[1] = static_cast<uint8_t>((left + right) >> (kFieldBits + 1));
      to[2] = static_cast<uint8_t>(right);
      to[3] = static_cast<uint8_t>((left + right) >> (2 * kFieldBits + 1));
    }
    if (width % 2 != 0) {
      to[0] = static_cast<uint8_t>(PackedYuv(from));
      to[1] = static_cast<uint8_t>(PackedYuv(from) >> kFieldBits);
    }
  }
}

void ConvertYuyvToRgba(ConstGrayView yuyv, GrayView rgba) {
  const int width = rgba.width / 4;
  for (int y = 0; y < rgba.height; ++y) {
    const uint8_t* from = yuyv.row(y);
    uint8_t* to = rgba.row(y);
    Tint tint(128, 128);
    for (int pair = 0; pair < width / 2; ++pair, from += 4, to += 8) {
      tint = Tint(from[1], from[3]);
      tint.Paint(from[0], to);
      tint.Paint(from[2], to + 4);
    }
    if (width % 2 != 0) tint.Paint(from[0], to);
  }
}

}  // namespace mirel
