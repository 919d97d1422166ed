// RGBA pictures, and JPEG and PNG files of them. Errors are thrown as std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mirel::support {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  friend bool operator==(Rgba, Rgba) = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Picture() = default;
  Picture(int columns, int rows, Rgba colour = {})
      : width(columns), height(rows), pixels(static_cast<size_t>(columns) * rows, colour) {}

  Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  friend bool operator==(const Picture&, const Picture&) = default;
};

// A JPEG or PNG file, told by its contents, turned upright as its EXIF orientation says.
Picture LoadPicture(const std::filesystem::path& path);

// Whether the name ends in .png, .jpg or .jpeg.
bool CanSavePicture(const std::filesystem::path& path);

// In the format that the name says. The file appears whole or not at all.
void SavePicture(const Picture& picture, const std::filesystem::path& path);

// As EXIF orientation 1..8 asks: 2 mirrors, 3 turns by 180 degrees, 6 by 90 clockwise, 8 by 90
// counter-clockwise.
Picture Reorient(const Picture& picture, int exifOrientation);

}  // namespace mirel::support
