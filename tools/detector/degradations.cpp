/*
 * Roughens image patches in place with spectacles, uneven light, a covered edge, blur, noise and
 * JPEG loss. Degrade draws from the caller's Random which of them a patch gets, and the other
 * functions do the work. Changes to the subject come before the softening and the coding, so a
 * drawn frame or shadow is blurred and compressed like the rest. Each step leaves rounded 8-bit
 * pixels for the next.
 */
#include "tools/detector/degradations.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace mirel::tools {
namespace {

using support::Random;
using support::Vec2;

uint8_t Clamped(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// One pass of a normalised kernel along rows (step 1) or columns (step width).
void Convolve(LumaImage& image, const std::vector<double>& kernel, bool alongRows) {
  const int radius = static_cast<int>(kernel.size() / 2);
  // Reads must come from a copy, or pixels already written would enter their neighbours' sums.
  const LumaImage source = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      double sum = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int sx = alongRows ? std::clamp(x + k, 0, image.width - 1) : x;
        const int sy = alongRows ? y : std::clamp(y + k, 0, image.height - 1);
        sum += kernel[k + radius] * source.at(sx, sy);
      }
      image.pixels[static_cast<size_t>(y) * image.width + x] = Clamped(sum);
    }
}

// The distance from p to the ellipse's outline, in units of its half axes.
double EllipseRadius(Vec2 p, Vec2 centre, double halfWidth, double halfHeight) {
  // Gives 0 at the centre, 1 on the outline and more outside.
  const double dx = (p.x - centre.x) / halfWidth;
  const double dy = (p.y - centre.y) / halfHeight;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// `sigma` must be above 0. The radius covers 2.5 sigma: 0.9 gives ceil(2.25) = 3 and so seven
// weights. The two passes together equal the full two-dimensional kernel, apart from the rounding
// to 8 bits between them.
void Blur(LumaImage& image, double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(2.5 * sigma)));
  std::vector<double> kernel(2 * radius + 1);
  double total = 0;
  for (int k = -radius; k <= radius; ++k)
    total += kernel[k + radius] = std::exp(-0.5 * k * k / (sigma * sigma));
  for (double& weight : kernel) weight /= total;
  Convolve(image, kernel, true);
  Convolve(image, kernel, false);
}

void AddNoise(LumaImage& image, double sigma, Random& random) {
  for (uint8_t& v : image.pixels) v = Clamped(v + random.Noise(sigma));
}

void CompressJpeg(LumaImage& image, int quality) {
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  // A null buffer and zero size make libjpeg allocate the output itself; it is the caller's to
  // free, and only after the decoder has read it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = static_cast<JDIMENSION>(image.width);
  encoder.image_height = static_cast<JDIMENSION>(image.height);
  encoder.input_components = 1;
  // jpeg_set_defaults works from the input colour space, and jpeg_set_quality changes the tables
  // it sets up, so these three steps keep this order.
  encoder.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, quality, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  for (int y = 0; y < image.height; ++y) {
    JSAMPROW row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);

  jpeg_decompress_struct decoder{};
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, buffer, size);
  jpeg_read_header(&decoder, TRUE);
  jpeg_start_decompress(&decoder);
  for (int y = 0; y < image.height; ++y) {
    JSAMPROW row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  std::free(buffer);
}

void ShadeAcross(LumaImage& image, double strength, double directionDegrees) {
  const double radians = directionDegrees * std::numbers::pi / 180;
  const Vec2 along = {std::cos(radians), std::sin(radians)};
  const Vec2 middle = {(image.width - 1) / 2.0, (image.height - 1) / 2.0};
  const double reach = std::max(1.0, 0.5 * std::hypot(image.width, image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // `t` stays between -1 and 1, and 16 is the level that does not move: at strength 0.5, t =
      // 0.8 takes 116 to 16 + 100 * 1.4 = 156, and t = -0.8 takes it to 76.
      const double t = ((x - middle.x) * along.x + (y - middle.y) * along.y) / reach;
      uint8_t& v = image.pixels[static_cast<size_t>(y) * image.width + x];
      v = std::clamp<uint8_t>(Clamped(16 + (v - 16) * (1 + strength * t)), 16, 235);
    }
}

void CoverEdge(LumaImage& image, double share, Random& random) {
  const int edge = static_cast<int>(random.Below(4));  // Left, right, top, bottom.
  // The shorter side sets the depth for all four edges: 0.2 of 24 pixels is 4.8, cut to 4.
  const int depth = std::max(1, static_cast<int>(share * std::min(image.width, image.height)));
  const double level = random.Uniform(20, 230);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const bool covered = edge == 0   ? x < depth
                           : edge == 1 ? x >= image.width - depth
                           : edge == 2 ? y < depth
                                       : y >= image.height - depth;
      if (covered)
        image.pixels[static_cast<size_t>(y) * image.width + x] = Clamped(level + random.Noise(4));
    }
}

void DrawSpectacles(LumaImage& image, Vec2 leftEye, Vec2 rightEye, bool tinted, Random& random) {
  const double distance = std::max(1.0, Length(rightEye - leftEye));
  // Drawn once, before the pixel loops, so both lenses share one shape. At 0.42 of the distance at
  // most, level lenses leave a gap for the bridge.
  const double halfWidth = distance * random.Uniform(0.3, 0.42);
  const double halfHeight = halfWidth * random.Uniform(0.6, 0.85);
  const double rim = std::max(0.6, distance * random.Uniform(0.03, 0.07));
  const double frame = random.Uniform(15, 70);
  const double lens = random.Uniform(0.55, 0.85);  // Light a tinted lens holds back.
  const Vec2 lift = {0, random.Uniform(-0.05, 0.05) * distance};
  const Vec2 centres[2] = {leftEye + lift, rightEye + lift};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Vec2 p = {1.0 * x, 1.0 * y};
      uint8_t& v = image.pixels[static_cast<size_t>(y) * image.width + x];
      bool onFrame = false;
      bool inLens = false;
      for (const Vec2 centre : centres) {
        const double r = EllipseRadius(p, centre, halfWidth, halfHeight);
        // Scaling by halfHeight turns the relative distance into pixels: exact at top and bottom,
        // thicker at the sides, where the half axis is longer.
        onFrame |= std::abs(r - 1) * halfHeight < rim / 2;
        inLens |= r < 1;
      }
      // The bridge between the lenses, at the height of their tops.
      const double bridgeY = centres[0].y - 0.35 * halfHeight;
      // This range is empty unless leftEye has the smaller x, so the order of the eyes matters.
      onFrame |= x > centres[0].x + halfWidth * 0.8 && x < centres[1].x - halfWidth * 0.8 &&
                 std::abs(y - bridgeY) < rim / 2;
      if (onFrame) {
        v = Clamped(frame);
      } else if (inLens && tinted) {
        // With `lens` at 0.7, a pixel of 116 becomes 16 + 100 * 0.3 = 46.
        v = Clamped(16 + (v - 16) * (1 - lens));
      }
    }
}

// `eyes` may be null; otherwise it points to two, the one further left in the image first. Past
// the first gate each step is drawn on its own, so a patch may still come out unchanged.
void Degrade(LumaImage& image, const Vec2* eyes, bool frontal, double chance, Random& random) {
  if (!random.Chance(chance)) return;
  if (eyes && frontal && random.Chance(0.25))
    DrawSpectacles(image, eyes[0], eyes[1], random.Chance(0.3), random);
  if (random.Chance(0.3)) ShadeAcross(image, random.Uniform(0.15, 0.5), random.Uniform(0, 360));
  if (random.Chance(0.06)) CoverEdge(image, random.Uniform(0.08, 0.2), random);
  // A window of under 20 pixels is already as soft as point sampling makes it: blurring or
  // compressing it further leaves no face that a cascade could tell from a texture.
  if (image.width < 20) return;
  if (random.Chance(0.25)) Blur(image, random.Uniform(0.4, 0.9));
  // Noise follows the blur, which would otherwise smooth it away.
  if (random.Chance(0.25)) AddNoise(image, random.Uniform(1, 4), random);
  if (random.Chance(0.25)) CompressJpeg(image, static_cast<int>(random.Uniform(25, 70)));
}

}  // namespace mirel::tools
