#include "support/picture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace mirel::support {
namespace {

using Bytes = std::span<const uint8_t>;
using File = std::unique_ptr<FILE, int (*)(FILE*)>;

constexpr int kJpegQuality = 95;
constexpr std::string_view kJpegSignature = "\xff\xd8";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kExifSignature{"Exif\0\0", 6};

File Open(const std::filesystem::path& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode), std::fclose);
  if (!file) throw std::runtime_error(std::strerror(errno));
  return file;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  const File file = Open(path, "rb");
  std::vector<uint8_t> bytes;
  uint8_t block[1 << 16];
  while (const size_t count = std::fread(block, 1, sizeof block, file.get())) {
    bytes.insert(bytes.end(), block, block + count);
  }
  if (std::ferror(file.get())) throw std::runtime_error(std::strerror(errno));
  return bytes;
}

bool StartsWith(Bytes bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// 0 where the number does not lie inside the bytes.
uint32_t ReadNumber(Bytes bytes, uint64_t offset, int length, bool bigEndian) {
  if (offset + length > bytes.size()) return 0;
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    value = value << 8 | bytes[offset + (bigEndian ? i : length - 1 - i)];
  }
  return value;
}

// From the first directory of an EXIF block.
int ExifOrientation(Bytes exif) {
  constexpr uint32_t kOrientationTag = 0x112;
  constexpr int kEntryBytes = 12;
  const bool bigEndian = StartsWith(exif, "MM");
  const uint64_t directory = ReadNumber(exif, 4, 4, bigEndian);
  for (uint32_t i = 0; i < ReadNumber(exif, directory, 2, bigEndian); ++i) {
    const uint64_t entry = directory + 2 + i * kEntryBytes;
    if (ReadNumber(exif, entry, 2, bigEndian) == kOrientationTag) {
      return ReadNumber(exif, entry + 8, 2, bigEndian);
    }
  }
  return 1;
}

// libjpeg's errors become exceptions, and so does a file that ends early.
jpeg_error_mgr ThrowingJpegErrors() {
  jpeg_error_mgr errors;
  jpeg_std_error(&errors);
  errors.error_exit = [](j_common_ptr codec) {
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    jpeg_destroy(codec);
    throw std::runtime_error(message);
  };
  errors.output_message = [](j_common_ptr codec) {
    if (codec->err->msg_code == JWRN_JPEG_EOF) codec->err->error_exit(codec);
  };
  return errors;
}

Picture DecodeJpeg(Bytes bytes) {
  jpeg_error_mgr errors = ThrowingJpegErrors();
  jpeg_decompress_struct codec{.err = &errors};
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, bytes.data(), bytes.size());
  jpeg_save_markers(&codec, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&codec, TRUE);

  int orientation = 1;
  for (auto* marker = codec.marker_list; marker != nullptr; marker = marker->next) {
    const Bytes block(marker->data, marker->data_length);
    if (StartsWith(block, kExifSignature)) {
      orientation = ExifOrientation(block.subspan(kExifSignature.size()));
    }
  }

  codec.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&codec);
  Picture picture(codec.output_width, codec.output_height);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<JSAMPLE*>(&picture.at(0, y));
    jpeg_read_scanlines(&codec, &row, 1);
  }
  jpeg_destroy_decompress(&codec);
  return orientation == 1 ? std::move(picture) : Reorient(picture, orientation);
}

int PngOrientation(Bytes bytes) {
  constexpr int kChunkFrameBytes = 12;  // Length, type and checksum.
  for (uint64_t at = kPngSignature.size(); at + kChunkFrameBytes <= bytes.size();
       at += uint64_t{ReadNumber(bytes, at, 4, true)} + kChunkFrameBytes) {
    if (StartsWith(bytes.subspan(at + 4), "eXIf")) return ExifOrientation(bytes.subspan(at + 8));
  }
  return 1;
}

Picture DecodePng(Bytes bytes) {
  png_image png{.version = PNG_IMAGE_VERSION};
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    throw std::runtime_error(png.message);
  }
  png.format = PNG_FORMAT_RGBA;
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  Picture picture(png.width, png.height);
  if (!png_image_finish_read(&png, nullptr, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  return Reorient(picture, PngOrientation(bytes));
}

void EncodeJpeg(const Picture& picture, FILE* file) {
  jpeg_error_mgr errors = ThrowingJpegErrors();
  jpeg_compress_struct codec{.err = &errors};
  jpeg_create_compress(&codec);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = picture.width;
  codec.image_height = picture.height;
  codec.input_components = sizeof(Rgba);
  codec.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, kJpegQuality, TRUE);
  jpeg_start_compress(&codec, TRUE);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = const_cast<JSAMPLE*>(&picture.pixels[static_cast<size_t>(y) * picture.width].r);
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
}

void EncodePng(const Picture& picture, FILE* file) {
  png_image png{.version = PNG_IMAGE_VERSION,
                .width = static_cast<uint32_t>(picture.width),
                .height = static_cast<uint32_t>(picture.height),
                .format = PNG_FORMAT_RGBA};
  if (!png_image_write_to_stdio(&png, file, 0, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
}

std::string ExtensionOf(const std::filesystem::path& path) {
  std::string extension = path.extension();
  for (char& letter : extension) letter = std::tolower(static_cast<unsigned char>(letter));
  return extension;
}

}  // namespace

Picture LoadPicture(const std::filesystem::path& path) try {
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (StartsWith(bytes, kJpegSignature)) return DecodeJpeg(bytes);
  if (StartsWith(bytes, kPngSignature)) return DecodePng(bytes);
  throw std::runtime_error("neither a JPEG nor a PNG file");
} catch (const std::exception& error) {
  throw std::runtime_error("cannot read " + path.string() + ": " + error.what());
}

bool CanSavePicture(const std::filesystem::path& path) {
  const std::string extension = ExtensionOf(path);
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

void SavePicture(const Picture& picture, const std::filesystem::path& path) {
  const std::filesystem::path partial = path.string() + "." + std::to_string(getpid()) + ".tmp";
  try {
    if (!CanSavePicture(path)) throw std::runtime_error("the name must end in .png or .jpg");
    File file = Open(partial, "wb");
    (ExtensionOf(path) == ".png" ? EncodePng : EncodeJpeg)(picture, file.get());
    if (std::fclose(file.release()) != 0) throw std::runtime_error(std::strerror(errno));
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
      throw std::runtime_error(std::strerror(errno));
    }
  } catch (const std::exception& error) {
    std::remove(partial.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + error.what());
  }
}

Picture Reorient(const Picture& picture, int exifOrientation) {
  if (exifOrientation < 2 || exifOrientation > 8) return picture;
  const auto isOneOf = [&](std::initializer_list<int> values) {
    return std::ranges::count(values, exifOrientation) > 0;
  };
  const bool transposed = isOneOf({5, 6, 7, 8});
  const bool fromRight = isOneOf({2, 3, 7, 8});
  const bool fromBottom = isOneOf({3, 4, 6, 7});

  Picture result =
      transposed ? Picture(picture.height, picture.width) : Picture(picture.width, picture.height);
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      const int column = transposed ? y : x;
      const int row = transposed ? x : y;
      result.at(x, y) = picture.at(fromRight ? picture.width - 1 - column : column,
                                   fromBottom ? picture.height - 1 - row : row);
    }
  }
  return result;
}

}  // namespace mirel::support
