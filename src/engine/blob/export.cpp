/*
 * Serialises the flags, the caller's faces and the cached face records into a blob closed by a
 * digest. One lambda lays out the content and runs up to twice, first to count and then to store,
 * so both passes must produce the same words in the same order. That order is also what the import
 * side reads back.
 */
#include <algorithm>

#include "engine/blob/layout.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {
namespace {

// Without a buffer it only counts.
class Writer : public WordArchive<Writer> {
 public:
  explicit Writer(uint8_t* buffer) : buffer_(buffer) {}

  uint64_t position() const { return position_; }

  void Word(uint32_t word) {
    Store(position_, word);
    position_ += kWordBytes;
  }

  bool Presence(const void* array) {
    Word(array != nullptr);
    return array != nullptr;
  }

  // Writes the part's size and its count, then what `body` writes.
  void Part(int count, auto body) {
    // The size is not known until the body has run, so its place is held by a zero and filled in
    // afterwards. It counts its own word and the count, and Reader::Part relies on that.
    const uint64_t start = position_;
    Word(0);
    Word(count);
    body();
    Store(start, static_cast<uint32_t>(position_ - start));
  }

 private:
  void Store(uint64_t position, uint32_t word) {
    if (buffer_ == nullptr) return;
    for (int i = 0; i < kWordBytes; ++i)
      buffer_[position + i] = static_cast<uint8_t>(word >> 8 * i);
  }

  uint8_t* buffer_;
  uint64_t position_ = 0;
};

void WriteFaces(Writer& writer, std::span<const EngineFace> faces) {
  for (const EngineFace& face : faces) TransferFace(writer, face);
  // Points follow after the last face, internal ones first, because ReadFaces goes through the
  // faces before it reads points. A face that lacks either array gets none.
  for (const EngineFace& face : faces) {
    if (face.points == nullptr || face.internalPoints == nullptr) continue;
    for (Point point : std::span(face.internalPoints, kInternalPointCount)) writer.Words(point);
    for (Point point : std::span(face.points, FACE_POINT_COUNT)) writer.Words(point);
  }
}

void WriteRecords(Writer& writer, std::span<const FaceCacheRecord> records) {
  for (const FaceCacheRecord& record : records) TransferRecord(writer, record);
  for (const FaceCacheRecord& record : records) {
    if (!record.mouthFound) continue;
    // No length is stored with a path. ReadMouthPaths takes mouthPatchWidth rows for it, so a path
    // must hold exactly that many.
    for (const auto* path : MouthPathsOf(record)) {
      for (const int32_t row : *path) writer.Word(row);
    }
  }
}

}  // namespace

Status EngineExportState(EngineObject& engine, uint32_t referenceSize, const EngineFace* faces,
                         int32_t count, uint8_t* blob, uint32_t* size) {
  const int faceCount = std::max(count, 0);
  if (size == nullptr || !AreFacesValid(faces, faceCount)) return Status::kBadArgument;

  const Beautifier& beautifier = *engine.beautifier;
  BlobHeader header = {0, engine.operationFlags, beautifier.operationFlags, referenceSize};
  const auto write = [&](uint8_t* buffer) {
    Writer writer(buffer);
    TransferHeader(writer, header);
    writer.Part(count, [&] { WriteFaces(writer, std::span(faces, faceCount)); });
    writer.Part(beautifier.faceRecords.size(),
                [&] { WriteRecords(writer, beautifier.faceRecords.span()); });
    return writer.position();
  };

  // The header's size is still 0 in this pass, which does not matter to the count, since a word
  // takes the same space whatever its value.
  const uint64_t contentBytes = write(nullptr);
  if (contentBytes + sizeof(Digest) > kMaxBlockBytes) return Status::kBadArgument;
  header.size = static_cast<uint32_t>(contentBytes + sizeof(Digest));
  // Compared before *size is overwritten. A null blob or another size still ends in kOk with the
  // needed size reported, so a caller asks once for the size and calls again with a buffer of
  // exactly that many bytes.
  const bool fits = blob != nullptr && *size == header.size;
  *size = header.size;
  if (fits) {
    write(blob);
    // Must follow the second pass, as it covers the stored bytes from the header on, including the
    // final size.
    std::ranges::copy(ComputeDigest({blob, static_cast<size_t>(contentBytes)}),
                      blob + contentBytes);
  }
  return Status::kOk;
}

}  // namespace mirel
