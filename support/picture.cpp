#include "support/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace mirel::support {
namespace {

using Bytes = std::span<const uint8_t>;
using File = std::unique_ptr<FILE, int (*)(FILE*)>;

constexpr int kJpegQuality = 95;
constexpr int kPngCompressionLevel = 3;
constexpr std::string_view kJpegSignature = "\xff\xd8";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kExifSignature{"Exif\0\0", 6};
constexpr std::string_view kJfifSignature{"JFIF\0", 5};

File Open(const std::filesystem::path& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode), std::fclose);
  if (!file) throw std::runtime_error(std::strerror(errno));
  return file;
}

bool StartsWith(Bytes bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// A photograph's file is never this large; a stream without end, such as /dev/zero, stops here.
constexpr size_t kMaxFileBytes = size_t{1} << 30;
// The engine takes no longer side.
constexpr uint32_t kMaxSide = 32767;

// Refuses what is neither a JPEG nor a PNG file once its first bytes are in.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  const File file = Open(path, "rb");
  std::vector<uint8_t> bytes;
  uint8_t block[1 << 16];
  while (const size_t count = std::fread(block, 1, sizeof block, file.get())) {
    if (bytes.empty() && !StartsWith(Bytes(block, count), kJpegSignature) &&
        !StartsWith(Bytes(block, count), kPngSignature)) {
      throw std::runtime_error("neither a JPEG nor a PNG file");
    }
    if (bytes.size() + count > kMaxFileBytes) throw std::runtime_error("larger than 1 GB");
    bytes.insert(bytes.end(), block, block + count);
  }
  if (std::ferror(file.get())) throw std::runtime_error(std::strerror(errno));
  return bytes;
}

// Before any pixel is decoded, so that a header that lies costs nothing.
void CheckSides(uint32_t width, uint32_t height) {
  if (width <= kMaxSide && height <= kMaxSide) return;
  throw std::runtime_error("its header says " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels; a side must be under 32768");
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

// Nothing where the number does not lie inside the bytes.
void WriteNumber(std::span<uint8_t> bytes, uint64_t offset, int length, bool bigEndian,
                 uint32_t value) {
  if (offset + length > bytes.size()) return;
  for (int i = 0; i < length; ++i) {
    bytes[offset + (bigEndian ? length - 1 - i : i)] = static_cast<uint8_t>(value >> 8 * i);
  }
}

// The directories of an EXIF block (a TIFF header and what follows it).
class ExifDirectories {
 public:
  static constexpr uint32_t kOrientationTag = 0x112;
  static constexpr uint32_t kThumbnailOffsetTag = 0x201;
  static constexpr uint32_t kThumbnailLengthTag = 0x202;

  explicit ExifDirectories(Bytes exif) : exif_(exif), bigEndian_(StartsWith(exif, "MM")) {}

  bool bigEndian() const { return bigEndian_; }
  uint32_t First() const { return Read(4, 4); }
  // Where the directory says the next one lies: 0 at the last.
  uint64_t NextLink(uint32_t directory) const {
    return directory + 2 + uint64_t{Read(directory, 2)} * kEntryBytes;
  }
  // Where the value of the tag lies in the directory, or 0.
  uint64_t Value(uint32_t directory, uint32_t tag) const {
    for (uint32_t i = 0; i < Read(directory, 2); ++i) {
      const uint64_t entry = directory + 2 + uint64_t{i} * kEntryBytes;
      if (Read(entry, 2) == tag) return entry + 8;
    }
    return 0;
  }
  uint32_t Read(uint64_t offset, int length) const {
    return ReadNumber(exif_, offset, length, bigEndian_);
  }

 private:
  static constexpr int kEntryBytes = 12;
  Bytes exif_;
  bool bigEndian_;
};

int ExifOrientation(Bytes exif) {
  const ExifDirectories directories(exif);
  const uint64_t value = directories.Value(directories.First(), ExifDirectories::kOrientationTag);
  return value == 0 ? 1 : directories.Read(value, 2);
}

// Says orientation 1 once the pixels have been turned upright, whatever it said, and drops the
// thumbnail: the first directory no longer leads to the second, which holds it, and its bytes are
// cleared where they lie apart from the header and both directories.
void UprightExif(std::span<uint8_t> exif) {
  constexpr uint64_t kHeaderBytes = 8;
  const ExifDirectories directories(exif);
  const bool bigEndian = directories.bigEndian();
  const uint32_t first = directories.First();
  const uint64_t orientation = directories.Value(first, ExifDirectories::kOrientationTag);
  if (orientation != 0) WriteNumber(exif, orientation, 2, bigEndian, 1);

  const uint64_t link = directories.NextLink(first);
  const uint32_t second = directories.Read(link, 4);
  if (second == 0) return;
  const uint64_t offset = directories.Value(second, ExifDirectories::kThumbnailOffsetTag);
  const uint64_t length = directories.Value(second, ExifDirectories::kThumbnailLengthTag);
  if (offset != 0 && length != 0) {
    const uint64_t start = directories.Read(offset, 4);
    const uint64_t end = start + directories.Read(length, 4);
    const auto overlaps = [&](uint64_t from, uint64_t to) { return start < to && from < end; };
    const bool apart = start >= kHeaderBytes && !overlaps(first, link + 4) &&
                       !overlaps(second, directories.NextLink(second) + 4);
    if (apart && end <= exif.size()) std::fill(exif.begin() + start, exif.begin() + end, 0);
  }
  WriteNumber(exif, link, 4, bigEndian, 0);
}

// What a decoder has met so far, as its client data.
struct JpegProgress {
  bool headerRead = false;
  bool endMissing = false;  // The data ended without an end marker.
};

std::string ClaimedRowsMissing(const jpeg_decompress_struct& decoder) {
  return "its header says " + std::to_string(decoder.image_width) + " x " +
         std::to_string(decoder.image_height) + " pixels, more than its data holds";
}

// libjpeg's errors become exceptions, and so does a file whose data ends before its rows do: such
// a file may claim a size that it never fills, and the rows it lacks would come out grey. Once the
// header is in, the size it claims is what the message tells. Data that ends where its rows are
// all there, without the end marker that should follow them, as cut downloads and some cameras
// leave it, is only noted: the entropy decoder says so when it runs short of bits for a row. The
// codec is freed by its owner as the exception leaves.
jpeg_error_mgr ThrowingJpegErrors() {
  jpeg_error_mgr errors;
  jpeg_std_error(&errors);
  errors.error_exit = [](j_common_ptr codec) {
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    if (codec->err->msg_code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(message);
  };
  // Every warning comes here; libjpeg's own handler would show only the first.
  errors.emit_message = [](j_common_ptr codec, int level) {
    const int code = codec->err->msg_code;
    if (level >= 0 || (code != JWRN_JPEG_EOF && code != JWRN_HIT_MARKER)) return;
    auto* progress = static_cast<JpegProgress*>(codec->client_data);
    if (progress == nullptr || !progress->headerRead) codec->err->error_exit(codec);
    if (code == JWRN_JPEG_EOF) {
      progress->endMissing = true;
      return;
    }
    throw std::runtime_error(ClaimedRowsMissing(*reinterpret_cast<j_decompress_ptr>(codec)));
  };
  return errors;
}

// A progressive file gives its rows in several scans, the first of them coarse. One that ends
// between scans has every row, but not every coefficient of it: it counts as cut short too.
void CheckScansComplete(const jpeg_decompress_struct& codec, const JpegProgress& progress) {
  if (!progress.endMissing || !codec.progressive_mode) return;
  for (int component = 0; component < codec.num_components; ++component) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (codec.coef_bits[component][k] != 0) throw std::runtime_error(ClaimedRowsMissing(codec));
    }
  }
}

bool IsCmyk(const jpeg_decompress_struct& codec) {
  return codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
}

// Inks in place, four bytes a pixel, to RGBA. Files with the Adobe marker, as print and layout
// programs write them, keep each ink inverted (255 is none); the others keep it as it is.
void CmykToRgba(std::span<Rgba> row, bool inverted) {
  for (Rgba& pixel : row) {
    const auto clear = [&](uint8_t ink) { return inverted ? ink : 255 - ink; };
    const int black = clear(pixel.a);
    const auto channel = [&](uint8_t ink) {
      return static_cast<uint8_t>((clear(ink) * black + 127) / 255);
    };
    pixel = {channel(pixel.r), channel(pixel.g), channel(pixel.b), 255};
  }
}

bool IsIccProfile(const jpeg_saved_marker_ptr marker) {
  return marker->marker == JPEG_APP0 + 2 &&
         StartsWith(Bytes(marker->data, marker->data_length), "ICC_PROFILE");
}

// All but the Adobe marker, which says how the pixels were encoded rather than what they show,
// and, for a CMYK file read as RGB, the colour profile of its inks.
void KeepJpegMarkers(const jpeg_decompress_struct& codec, PictureMetadata& metadata) {
  for (auto* marker = codec.marker_list; marker != nullptr; marker = marker->next) {
    const Bytes block(marker->data, marker->data_length);
    if (marker->marker == JPEG_APP0 + 14 && StartsWith(block, "Adobe")) continue;
    if (IsCmyk(codec) && IsIccProfile(marker)) continue;
    std::vector<uint8_t> data(block.begin(), block.end());
    if (marker->marker == JPEG_APP0 + 1 && StartsWith(block, kExifSignature)) {
      UprightExif(std::span(data).subspan(kExifSignature.size()));
    }
    metadata.jpegMarkers.push_back({.code = marker->marker, .data = std::move(data)});
  }
  metadata.alpha = false;
}

// A file of several scans is gathered whole, in memory of the size that it claims, before its
// first row comes out. Coded with Huffman tables, it spends a bit at least on each block of 8 x 8
// samples: a header that claims more blocks than its bytes can code is refused before that memory
// is asked for. Arithmetic coding may spend less.
void CheckScannedBlocks(jpeg_decompress_struct& codec, size_t bytes) {
  if (!jpeg_has_multiple_scans(&codec) || codec.arith_code) return;
  uint64_t blocks = 0;
  for (int component = 0; component < codec.num_components; ++component) {
    const jpeg_component_info& info = codec.comp_info[component];
    blocks += uint64_t{info.width_in_blocks} * info.height_in_blocks;
  }
  if (blocks > uint64_t{bytes} * 8) throw std::runtime_error(ClaimedRowsMissing(codec));
}

// Once the header is in, the size that it gives is what running out of memory tells.
template <typename Decode>
Picture NamingTheSize(uint32_t width, uint32_t height, Decode decode) try {
  return decode();
} catch (const std::bad_alloc&) {
  throw PictureOutOfMemory(width, height);
}

Picture DecodeJpegRows(jpeg_decompress_struct& codec, const JpegProgress& progress,
                       PictureMetadata* metadata) {
  int orientation = 1;
  for (auto* marker = codec.marker_list; marker != nullptr; marker = marker->next) {
    const Bytes block(marker->data, marker->data_length);
    if (marker->marker == JPEG_APP0 + 1 && StartsWith(block, kExifSignature)) {
      orientation = ExifOrientation(block.subspan(kExifSignature.size()));
    }
  }
  if (metadata != nullptr) KeepJpegMarkers(codec, *metadata);

  // libjpeg gives CMYK as it stands, four bytes a pixel like RGBA.
  const bool cmyk = IsCmyk(codec);
  codec.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&codec);
  CheckScansComplete(codec, progress);
  // Rows are taken into use as they are decoded, so that a file that ends long before the size
  // that it claims fails before that size is in memory. Where the memory for all that it claims is
  // not to be had, the rows are taken as they come, and the data shows whether the header lied.
  Picture picture;
  picture.width = codec.output_width;
  picture.height = codec.output_height;
  try {
    picture.pixels.reserve(static_cast<size_t>(picture.width) * picture.height);
  } catch (const std::bad_alloc&) {
  }
  for (int y = 0; y < picture.height; ++y) {
    picture.pixels.resize(picture.pixels.size() + picture.width);
    auto* row = reinterpret_cast<JSAMPLE*>(&picture.at(0, y));
    jpeg_read_scanlines(&codec, &row, 1);
    if (cmyk) CmykToRgba(std::span(&picture.at(0, y), picture.width), codec.saw_Adobe_marker);
  }
  return orientation == 1 ? std::move(picture) : Reorient(picture, orientation);
}

Picture DecodeJpeg(Bytes bytes, PictureMetadata* metadata) {
  constexpr int kAppMarkers = 16;
  jpeg_error_mgr errors = ThrowingJpegErrors();
  JpegProgress progress;
  jpeg_decompress_struct codec{.err = &errors, .client_data = &progress};
  jpeg_create_decompress(&codec);
  // However decoding ends.
  const std::unique_ptr<jpeg_decompress_struct, void (*)(j_decompress_ptr)> owner(
      &codec, jpeg_destroy_decompress);
  jpeg_mem_src(&codec, bytes.data(), bytes.size());
  for (int n = 0; n < kAppMarkers; ++n) jpeg_save_markers(&codec, JPEG_APP0 + n, 0xffff);
  jpeg_save_markers(&codec, JPEG_COM, 0xffff);
  jpeg_read_header(&codec, TRUE);
  CheckSides(codec.image_width, codec.image_height);
  CheckScannedBlocks(codec, bytes.size());
  progress.headerRead = true;
  return NamingTheSize(codec.image_width, codec.image_height,
                       [&] { return DecodeJpegRows(codec, progress, metadata); });
}

constexpr int kChunkFrameBytes = 12;  // Length, type and checksum.

// Calls `visit(type, data, whole chunk)` for each chunk of a PNG file.
template <typename Visit>
void ForEachPngChunk(Bytes bytes, Visit visit) {
  for (uint64_t at = kPngSignature.size(); at + kChunkFrameBytes <= bytes.size();) {
    const uint64_t length = ReadNumber(bytes, at, 4, true);
    if (at + length + kChunkFrameBytes > bytes.size()) return;
    const std::string_view type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    visit(type, bytes.subspan(at + 8, length), bytes.subspan(at, length + kChunkFrameBytes));
    at += length + kChunkFrameBytes;
  }
}

// Whether the checksum at its end is that of its type and data.
bool IsChunkWhole(Bytes chunk) {
  const Bytes checked = chunk.subspan(4, chunk.size() - kChunkFrameBytes + 4);
  const uint32_t sum = crc32(0, checked.data(), checked.size());
  return sum == ReadNumber(chunk, chunk.size() - 4, 4, true);
}

int PngOrientation(Bytes bytes) {
  // The first whole eXIf chunk counts, as it is the one kept.
  int orientation = 1;
  bool seen = false;
  ForEachPngChunk(bytes, [&](std::string_view type, Bytes data, Bytes chunk) {
    if (type == "eXIf" && !seen && IsChunkWhole(chunk)) {
      orientation = ExifOrientation(data);
      seen = true;
    }
  });
  return orientation;
}

// The chunks that say what the picture's samples mean, where and when it was taken, and its text.
// The file without its gAMA chunk, from which libpng would turn the samples into sRGB's.
std::vector<uint8_t> KeepPngChunks(Bytes bytes, PictureMetadata& metadata) {
  constexpr std::string_view kKept[] = {"iCCP", "sRGB", "gAMA", "cHRM", "cICP",
                                        "pHYs", "eXIf", "tEXt", "zTXt", "iTXt"};
  std::vector<uint8_t> decoded(bytes.begin(), bytes.begin() + kPngSignature.size());
  bool exifKept = false;
  ForEachPngChunk(bytes, [&](std::string_view type, Bytes data, Bytes chunk) {
    // A file has one eXIf chunk at most; a second one, or a chunk that is damaged, is dropped.
    const bool keep = std::ranges::find(kKept, type) != std::end(kKept) && IsChunkWhole(chunk) &&
                      !(type == "eXIf" && std::exchange(exifKept, true));
    if (keep) {
      metadata.pngChunks.push_back({std::string(type), std::vector(data.begin(), data.end())});
      PictureMetadata::PngChunk& kept = metadata.pngChunks.back();
      if (type == "eXIf") UprightExif(kept.data);
    }
    if (type != "gAMA") decoded.insert(decoded.end(), chunk.begin(), chunk.end());
  });
  return decoded;
}

// Deflate makes no more than 1032 bytes of one, so a header whose pixels would need more than
// the image data can give is refused before they are allocated.
void CheckPngHeader(Bytes bytes) {
  constexpr uint64_t kMostInflation = 1032;
  constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // By colour type.
  const uint32_t width = ReadNumber(bytes, 16, 4, true);
  const uint32_t height = ReadNumber(bytes, 20, 4, true);
  CheckSides(width, height);
  const uint32_t depth = ReadNumber(bytes, 24, 1, true);
  const uint32_t colourType = ReadNumber(bytes, 25, 1, true);
  const int channels = colourType < std::size(kChannels) ? kChannels[colourType] : 0;
  uint64_t data = 0;
  ForEachPngChunk(bytes, [&](std::string_view type, Bytes chunk, Bytes) {
    if (type == "IDAT") data += chunk.size();
  });
  const uint64_t needed = (uint64_t{width} * height * channels * depth + 7) / 8;
  if (needed <= kMostInflation * data + 64) return;
  throw std::runtime_error("its header says " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, more than its " +
                           std::to_string(data) + " bytes of image data can hold");
}

Picture DecodePng(Bytes file, PictureMetadata* metadata) {
  CheckPngHeader(file);
  const std::vector<uint8_t> kept =
      metadata ? KeepPngChunks(file, *metadata) : std::vector<uint8_t>{};
  const Bytes bytes = metadata ? Bytes(kept) : file;
  png_image png{.version = PNG_IMAGE_VERSION};
  // However decoding ends; once the pixels are read, this does nothing.
  const std::unique_ptr<png_image, void (*)(png_imagep)> owner(&png, png_image_free);
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    throw std::runtime_error(png.message);
  }
  if (metadata != nullptr) metadata->alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  return NamingTheSize(png.width, png.height, [&] {
    Picture picture(png.width, png.height);
    if (!png_image_finish_read(&png, nullptr, picture.pixels.data(), 0, nullptr)) {
      throw std::runtime_error(png.message);
    }
    return Reorient(picture, PngOrientation(bytes));
  });
}

void EncodeJpeg(const Picture& picture, const PictureMetadata& metadata, FILE* file) {
  jpeg_error_mgr errors = ThrowingJpegErrors();
  jpeg_compress_struct codec{.err = &errors};
  jpeg_create_compress(&codec);
  // However encoding ends.
  const std::unique_ptr<jpeg_compress_struct, void (*)(j_compress_ptr)> owner(
      &codec, jpeg_destroy_compress);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = picture.width;
  codec.image_height = picture.height;
  codec.input_components = sizeof(Rgba);
  codec.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, kJpegQuality, TRUE);
  // A kept JFIF marker takes the place of the encoder's own.
  for (const PictureMetadata::JpegMarker& marker : metadata.jpegMarkers) {
    if (marker.code == JPEG_APP0 && StartsWith(marker.data, kJfifSignature)) {
      codec.write_JFIF_header = FALSE;
    }
  }
  jpeg_start_compress(&codec, TRUE);
  for (const PictureMetadata::JpegMarker& marker : metadata.jpegMarkers) {
    jpeg_write_marker(&codec, marker.code, marker.data.data(), marker.data.size());
  }
  for (int y = 0; y < picture.height; ++y) {
    auto* row = const_cast<JSAMPLE*>(&picture.pixels[static_cast<size_t>(y) * picture.width].r);
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
}

// libpng's errors jump back to WritePng, which throws them.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = "";

  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info == nullptr) throw std::runtime_error("out of memory");
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }

  static void OnError(png_structp png, png_const_charp text) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(writer->message, sizeof writer->message, "%s", text);
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp, png_const_charp) {}
};

bool IsPngColourChunk(std::string_view type) {
  return type == "iCCP" || type == "sRGB" || type == "gAMA" || type == "cHRM" || type == "cICP";
}

// Between setjmp and the end, nothing on the stack needs a destructor.
void WritePng(PngWriter& writer, const Picture& picture, const PictureMetadata& metadata,
              FILE* file) {
  png_structp png = writer.png;
  png_infop info = writer.info;
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error(writer.message);
  png_init_io(png, file);
  // zlib's default level and libpng's trial of every filter on every row take four times as long
  // for a tenth less.
  png_set_compression_level(png, kPngCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, picture.width, picture.height, 8,
               metadata.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const bool colourKept = std::ranges::any_of(
      metadata.pngChunks, [](const auto& chunk) { return IsPngColourChunk(chunk.type); });
  if (!colourKept) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  for (const PictureMetadata::PngChunk& chunk : metadata.pngChunks) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.c_str()), chunk.data.data(),
                    chunk.data.size());
  }
  if (!metadata.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // Drops each pixel's alpha.
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, &picture.pixels[static_cast<size_t>(y) * picture.width].r);
  }
  png_write_end(png, nullptr);
}

void EncodePng(const Picture& picture, const PictureMetadata& metadata, FILE* file) {
  PngWriter writer;
  WritePng(writer, picture, metadata, file);
}

std::string ExtensionOf(const std::filesystem::path& path) {
  std::string extension = path.extension();
  for (char& letter : extension) letter = std::tolower(static_cast<unsigned char>(letter));
  return extension;
}

Picture LoadPicture(const std::filesystem::path& path, PictureMetadata* metadata) try {
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (StartsWith(bytes, kJpegSignature)) return DecodeJpeg(bytes, metadata);
  if (StartsWith(bytes, kPngSignature)) return DecodePng(bytes, metadata);
  throw std::runtime_error("neither a JPEG nor a PNG file");
} catch (const PictureOutOfMemory&) {
  throw;
} catch (const std::bad_alloc&) {
  throw std::runtime_error("cannot read " + path.string() + ": out of memory");
} catch (const std::exception& error) {
  throw std::runtime_error("cannot read " + path.string() + ": " + error.what());
}

}  // namespace

PictureOutOfMemory::PictureOutOfMemory(int columns, int rows)
    : std::runtime_error("out of memory for " + std::to_string(columns) + " x " +
                         std::to_string(rows) + " pixels"),
      width(columns),
      height(rows) {}

Picture LoadPicture(const std::filesystem::path& path) { return LoadPicture(path, nullptr); }

Picture LoadPicture(const std::filesystem::path& path, PictureMetadata& metadata) {
  metadata = {};
  return LoadPicture(path, &metadata);
}

bool CanSavePicture(const std::filesystem::path& path) {
  const std::string extension = ExtensionOf(path);
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

namespace {

// In a folder with the sticky bit, such as /tmp, only the owner of a file or of the folder may
// replace it; the superuser may anyway.
bool MayReplace(const std::filesystem::path& path) {
  struct stat file, folder;
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  if (stat(path.c_str(), &file) != 0 || stat(parent.c_str(), &folder) != 0) return true;
  const uid_t user = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user ||
         folder.st_uid == user;
}

// The file written in place of an existing one takes its owner and group where this process may
// give them, and its permission bits, so that a private picture stays private. A group that cannot
// be kept gets no more than the others may.
void TakeOwnerAndMode(int file, const struct stat& replaced) {
  constexpr mode_t kPermissions = S_IRWXU | S_IRWXG | S_IRWXO;
  mode_t mode = replaced.st_mode & kPermissions;
  if (fchown(file, replaced.st_uid, replaced.st_gid) != 0 &&
      fchown(file, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    mode &= ~S_IRWXG | (mode & S_IRWXO) << 3;
  }
  fchmod(file, mode);
}

// Made new, readable by its owner alone until it takes the mode of the file it replaces; a new
// name gets the umask's mode.
FILE* CreatePartial(const std::filesystem::path& path, const std::filesystem::path& partial) {
  struct stat replaced;
  const bool replacing = stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const mode_t mode = replacing ? S_IRUSR | S_IWUSR : 0666;
  const int file = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (file < 0) return nullptr;
  if (replacing) TakeOwnerAndMode(file, replaced);
  FILE* stream = fdopen(file, "wb");
  if (stream == nullptr) {
    const int error = errno;
    close(file);
    unlink(partial.c_str());
    errno = error;
  }
  return stream;
}

}  // namespace

PictureFile::PictureFile(const std::filesystem::path& path)
    : path_(path), partial_(path.string() + "." + std::to_string(getpid()) + ".tmp") {
  try {
    if (!CanSavePicture(path)) throw std::runtime_error("the name must end in .png or .jpg");
    if (std::filesystem::is_directory(path)) throw std::runtime_error("it is a folder");
    if (!MayReplace(path)) {
      throw std::runtime_error(
          "it belongs to another user in a folder that lets only owners replace it");
    }
    file_ = CreatePartial(path, partial_);
    if (file_ == nullptr) throw std::runtime_error(std::strerror(errno));
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot write " + path.string() + ": " + error.what());
  }
}

PictureFile::~PictureFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(partial_.c_str());
  }
}

void PictureFile::Commit(const Picture& picture, const PictureMetadata& metadata) try {
  if (file_ == nullptr) throw std::runtime_error("it has been written already");
  (ExtensionOf(path_) == ".png" ? EncodePng : EncodeJpeg)(picture, metadata, file_);
  const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
  if (!closed || std::rename(partial_.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(partial_.c_str());
    throw std::runtime_error(why);
  }
} catch (const std::exception& error) {
  throw std::runtime_error("cannot write " + path_.string() + ": " + error.what());
}

void SavePicture(const Picture& picture, const std::filesystem::path& path) {
  PictureFile(path).Commit(picture);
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
