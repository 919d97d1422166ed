/*
 * Unpacks a stored template into one heap buffer and points the image and mask views into it.
 * DecodeResource checks the record's length and decompresses the stream, then FindPlanes checks
 * the decoded header against the number of bytes that came out.
 */
#include "image/template_decoder.h"

#include "image/image.h"
#include "image/lzw.h"

namespace mirel {
namespace {

constexpr size_t kRecordHeaderBytes = 8;
constexpr int kTemplateHeaderBytes = 16;

// Reads little-endian words one after the other.
class WordReader {
 public:
  explicit WordReader(const uint8_t* bytes) : next_(bytes) {}

  // Does not check for the end, so callers make sure of the length first.
  uint32_t Read() {
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) word |= uint32_t{*next_++} << shift;
    return word;
  }

 private:
  const uint8_t* next_;
};

// Points the planes of `decoded` into its bytes.
Status FindPlanes(DecodedTemplate& decoded) {
  if (decoded.bytes.size() < kTemplateHeaderBytes) return Status::kBadRecord;
  WordReader header(decoded.bytes.data());
  const uint32_t width = header.Read();
  const uint32_t height = header.Read();
  const bool hasImage = header.Read() != 0;
  const bool hasMask = header.Read() != 0;
  // Bounds both sides before they are narrowed to int and multiplied.
  if (width > kMaxImageSide || height > kMaxImageSide) return Status::kBadRecord;

  GrayView plane = {decoded.bytes.data() + kTemplateHeaderBytes, static_cast<int>(width),
                    static_cast<int>(height), static_cast<ptrdiff_t>(width)};
  // The size must match exactly: 4 x 3 with both planes takes 16 + 12 * 2 = 40 bytes.
  if (decoded.bytes.size() != kTemplateHeaderBytes + Area(plane.size()) * (hasImage + hasMask)) {
    return Status::kBadRecord;
  }
  if (hasImage) {
    decoded.image = plane;
    // One row past the image's last, where the mask starts. Without an image the mask follows the
    // header directly.
    plane.data = plane.row(plane.height);
  }
  if (hasMask) decoded.mask = plane;
  return Status::kOk;
}

}  // namespace

Status DecodeResource(Heap& heap, ResourceRecord record, DecodedTemplate& decoded) {
  if (record.size() < kRecordHeaderBytes) return Status::kBadRecord;
  const uint32_t streamBytes = WordReader(record.data() + sizeof(kCompressedBlobTag)).Read();
  // Cannot wrap, since the size is at least 8 here. Bytes after the stream are tolerated.
  if (streamBytes > record.size() - kRecordHeaderBytes) return Status::kBadRecord;

  DecodedTemplate result;
  MIREL_TRY(DecodeLzw(heap, record.subspan(kRecordHeaderBytes, streamBytes), result.bytes));
  MIREL_TRY(FindPlanes(result));
  decoded = std::move(result);
  return Status::kOk;
}

}  // namespace mirel
