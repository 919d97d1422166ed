// RGBA pictures, and JPEG and PNG files of them. Errors are thrown as std::runtime_error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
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

// What a file holds besides its pixels, to be written again with them into a file of the same
// format. A JPEG keeps its APPn markers, but for the encoder's own Adobe marker, and its comments.
// A PNG keeps its colour chunks (iCCP, sRGB, gAMA, cHRM, cICP), its EXIF, pixel size and text.
// Since the pixels are turned upright, the EXIF orientation says 1; the EXIF thumbnail, which
// shows the picture as it was, is dropped.
struct PictureMetadata {
  struct JpegMarker {
    int code;  // JPEG_APP0 + n, or JPEG_COM.
    std::vector<uint8_t> data;
  };
  struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
  };
  std::vector<JpegMarker> jpegMarkers;
  std::vector<PngChunk> pngChunks;
  bool alpha = true;  // Whether the file has an alpha channel; a PNG without one is written as RGB.
};

// What LoadPicture throws when memory runs out once a file's header has given its size, and what
// a program may throw when memory runs out for a picture of that size.
struct PictureOutOfMemory : std::runtime_error {
  PictureOutOfMemory(int columns, int rows);
  int width;
  int height;
};

// A JPEG or PNG file, told by its contents, turned upright as its EXIF orientation says.
Picture LoadPicture(const std::filesystem::path& path);

// The same, and what the file holds besides. The samples of a PNG stay as stored, which its kept
// chunks describe, even where its gAMA chunk is not sRGB's.
Picture LoadPicture(const std::filesystem::path& path, PictureMetadata& metadata);

// Whether the name ends in .png, .jpg or .jpeg.
bool CanSavePicture(const std::filesystem::path& path);

// A picture file that appears whole or not at all. The file it is written to first, beside it, is
// made at once, so that a name that cannot be written is found before any work is done; Commit
// puts it in place of the named one, and without a Commit it is removed.
class PictureFile {
 public:
  // Throws if the name does not end in .png or .jpg, or names a folder, or cannot be written.
  explicit PictureFile(const std::filesystem::path& path);
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile();

  // The file written first, which a signal handler may remove.
  const std::filesystem::path& partial() const { return partial_; }

  // In the format that the name says, with the metadata of a file in that format.
  void Commit(const Picture& picture, const PictureMetadata& metadata = {});

 private:
  std::filesystem::path path_;
  std::filesystem::path partial_;
  FILE* file_ = nullptr;
};

// In the format that the name says. The file appears whole or not at all.
void SavePicture(const Picture& picture, const std::filesystem::path& path);

// As EXIF orientation 1..8 asks: 2 mirrors, 3 turns by 180 degrees, 6 by 90 clockwise, 8 by 90
// counter-clockwise.
Picture Reorient(const Picture& picture, int exifOrientation);

}  // namespace mirel::support
