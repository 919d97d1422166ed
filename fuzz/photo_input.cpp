/*
 * Reads a photograph and its steering bytes from fuzz input, and writes seeds in the same layout.
 * TakePhoto and PutPhoto mirror each other, so a field's order, range or width must change in
 * both. The steering bytes come before the pixels, so an input that runs short there still yields
 * a whole picture.
 */
#include "fuzz/photo_input.h"

#include "fuzz/engine_image.h"

namespace mirel::fuzz {
namespace {

constexpr int kMaxPadding = 40;
constexpr uint8_t kMissing = 128;

}  // namespace

PhotoInput TakePhoto(FuzzInput& input) {
  const ImageFormat format = kEngineFormats[input.TakeInRange(0, kEngineFormats.size() - 1)];
  const int padding = input.TakeInRange(0, kMaxPadding);
  const int width = input.TakeInRange(1, kLargestPhotoSide);
  const int height = input.TakeInRange(1, kLargestPhotoSide);
  const std::span<const uint8_t> steering = input.TakeBytes(input.Take<uint16_t>());

  support::Picture picture(width, height);
  for (support::Rgba& pixel : picture.pixels) {
    // The input may end inside a pixel: with two bytes left, only blue becomes 128.
    const std::span<const uint8_t> rgb = input.TakeBytes(3);
    pixel.r = rgb.size() > 0 ? rgb[0] : kMissing;
    pixel.g = rgb.size() > 1 ? rgb[1] : kMissing;
    pixel.b = rgb.size() > 2 ? rgb[2] : kMissing;
  }
  return {support::Frame(picture, format, padding), FuzzInput(steering)};
}

void PutPhoto(SeedWriter& seed, int formatIndex, int padding, const support::Picture& picture,
              std::span<const uint8_t> steering) {
  seed.PutInRange(0, kEngineFormats.size() - 1, formatIndex);
  seed.PutInRange(0, kMaxPadding, padding);
  seed.PutInRange(1, kLargestPhotoSide, picture.width);
  seed.PutInRange(1, kLargestPhotoSide, picture.height);
  // The length has 16 bits, so steering must stay below 65536 bytes.
  seed.Put<uint16_t>(steering.size());
  seed.PutBytes(steering);
  for (const support::Rgba pixel : picture.pixels) {
    for (const uint8_t channel : {pixel.r, pixel.g, pixel.b}) seed.Put(channel);
  }
}

}  // namespace mirel::fuzz
