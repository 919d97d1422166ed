// A blob is outside input: it is read whole and checked before anything of the engine changes.
#include <algorithm>

#include "engine/blob/layout.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {
namespace {

// Analysis stores no position or length beyond this, and its readers count on that.
constexpr int kMaxStoredMeasure = 4 * kMaxImageSide;

// Reading past the end gives zeros, and the reader remembers it.
class Reader : public WordArchive<Reader> {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : rest_(bytes) {}

  bool EndedExactly() const { return rest_.empty() && !overran_; }
  bool Holds(int64_t count, int bytesEach) const {
    return count * bytesEach <= static_cast<int64_t>(rest_.size());
  }

  template <typename T>
  void Word(T& field) {
    const std::span<const uint8_t> bytes = Take(kWordBytes);
    uint32_t word = 0;
    for (size_t i = 0; i < bytes.size(); ++i) word |= uint32_t{bytes[i]} << 8 * i;
    field = static_cast<T>(word);
  }

  bool Presence(const void*) {
    bool present;
    Word(present);
    return present;
  }

  // A reader of the next part, from its count on.
  Reader Part() {
    uint32_t size;
    Word(size);
    return Reader(Take(size - kWordBytes));
  }

 private:
  std::span<const uint8_t> Take(size_t size) {
    overran_ |= size > rest_.size();
    const std::span<const uint8_t> taken = rest_.first(overran_ ? 0 : size);
    rest_ = rest_.subspan(taken.size());
    return taken;
  }

  std::span<const uint8_t> rest_;
  bool overran_ = false;
};

// Finds signed words that no analysis can have stored, among those that a reader takes as a
// position or a length. The id is any number, and the irises' spare words are read by nothing, so
// another writer of the format may leave anything there.
struct MeasureChecker : WordArchive<MeasureChecker> {
  explicit MeasureChecker(const FaceCacheRecord& record)
      : exempt{&record.faceId, &record.firstIris.eyeSpare, &record.secondIris.eyeSpare,
               &record.firstCatchlightIris.eyeSpare, &record.secondCatchlightIris.eyeSpare} {}

  void Word(const int& value) {
    sound &= std::ranges::count(exempt, &value) > 0 ||
             (value >= -kMaxStoredMeasure && value <= kMaxStoredMeasure);
  }
  void Word(auto) {}
  void Presence(const void*) {}

  const int* exempt[5];
  bool sound = true;
};

bool IsMouthSound(const FaceCacheRecord& record) {
  const auto isColumn = [&](int column) { return column >= 0 && column < record.mouthPatchWidth; };
  return record.mouthFaceWidth > 0 && isColumn(record.mouthFirstColumn) &&
         isColumn(record.mouthLastColumn);
}

// A finished stage has the face size by which its readers divide.
bool IsRecordSound(const FaceCacheRecord& record) {
  MeasureChecker checker(record);
  TransferRecord(checker, record);
  for (const auto* path : MouthPathsOf(record)) {
    for (const int& row : *path) checker.Word(row);
  }
  return checker.sound && (!record.mouthFound || IsMouthSound(record)) &&
         (!record.irisFound || record.irisFaceWidth > 0) &&
         (!record.catchlightAccepted || record.catchlightFaceWidth > 0) &&
         (!record.blushDone || record.blushFaceWidth > 0) &&
         (!record.slimmingValid || !IsEmpty(record.slimFaceSize));
}

// Owns faces and their points until they are handed out.
struct FaceSet {
  Heap& heap;
  HeapArray<EngineFace> faces;

  ~FaceSet() { ReleasePointArrays(heap, faces.span()); }
};

Status ReadFaces(Reader reader, FaceSet& set) {
  int32_t count;
  reader.Word(count);
  if (!reader.Holds(count, kFaceBytes)) return Status::kBadRecord;
  if (count > 0) {
    set.faces = HeapArray<EngineFace>::Zeroed(set.heap, count);
    if (!set.faces) return Status::kOutOfMemory;
  }

  int withPoints = 0;
  for (EngineFace& face : set.faces) {
    if (!TransferFace(reader, face)) continue;
    constexpr int kPointBytes = (kInternalPointCount + FACE_POINT_COUNT) * 2 * kWordBytes;
    if (!reader.Holds(++withPoints, kPointBytes)) return Status::kBadRecord;
    MIREL_TRY(AllocatePointArrays(set.heap, face));
  }
  for (EngineFace& face : set.faces) {
    if (face.points == nullptr) continue;
    for (Point& point : std::span(face.internalPoints, kInternalPointCount)) reader.Words(point);
    for (Point& point : std::span(face.points, FACE_POINT_COUNT)) reader.Words(point);
  }
  const bool sound = reader.EndedExactly() && AreFacesValid(set.faces.data(), set.faces.size());
  return sound ? Status::kOk : Status::kBadRecord;
}

Status ReadMouthPaths(Reader& reader, Heap& heap, FaceCacheRecord& record) {
  for (auto* path : MouthPathsOf(record)) {
    if (record.mouthPatchWidth < 1 || !reader.Holds(record.mouthPatchWidth, kWordBytes)) {
      return Status::kBadRecord;
    }
    *path = HeapArray<int32_t>::Allocate(heap, record.mouthPatchWidth);
    if (!*path) return Status::kOutOfMemory;
    for (int32_t& row : *path) reader.Word(row);
  }
  return Status::kOk;
}

Status ReadRecords(Reader reader, Heap& heap, HeapArray<FaceCacheRecord>& records) {
  int32_t count;
  reader.Word(count);
  if (count < 0 || !reader.Holds(count, kRecordBytes)) return Status::kBadRecord;
  if (count > 0) {
    records = HeapArray<FaceCacheRecord>::Allocate(heap, count);
    if (!records) return Status::kOutOfMemory;
  }

  for (FaceCacheRecord& record : records) TransferRecord(reader, record);
  for (FaceCacheRecord& record : records) {
    if (record.mouthFound) MIREL_TRY(ReadMouthPaths(reader, heap, record));
  }
  const bool sound = reader.EndedExactly() && std::ranges::all_of(records, IsRecordSound);
  return sound ? Status::kOk : Status::kBadRecord;
}

// value * factor + 1/2, cut toward zero. The format is defined in double precision.
void Rescale(EngineFace& face, double factor) {
  const auto scale = [&](auto&... values) {
    ((values =
          static_cast<int32_t>(std::clamp<double>(values * factor + 0.5, INT32_MIN, INT32_MAX))),
     ...);
  };
  scale(face.rect.x, face.rect.y, face.rect.width, face.rect.height);
  for (Point* point : {&face.leftEye, &face.rightEye, &face.mouth}) scale(point->x, point->y);
  if (face.points == nullptr) return;
  for (Point* array : {face.points, face.internalPoints}) {
    for (Point& point : std::span(array, face.pointCount)) scale(point.x, point.y);
  }
}

}  // namespace

Status EngineImportState(EngineObject& engine, const uint8_t* blob, uint32_t size,
                         uint32_t referenceSize, EngineFace** faces, int32_t* count) {
  if (faces == nullptr || count == nullptr) return Status::kBadArgument;
  if (blob == nullptr || size < sizeof(Digest)) return Status::kBadRecord;
  const std::span content(blob, size - sizeof(Digest));
  if (!std::ranges::equal(ComputeDigest(content), std::span(blob, size).last(sizeof(Digest)))) {
    return Status::kBadRecord;
  }

  Reader reader(content);
  BlobHeader header;
  TransferHeader(reader, header);
  const Reader facePart = reader.Part();
  const Reader cachePart = reader.Part();
  // A stored size of 0 cannot be divided by, so it must meet the same size, which rescales nothing.
  const bool rescaled = referenceSize != header.referenceSize;
  if (!reader.EndedExactly() || header.size != size || (rescaled && header.referenceSize == 0)) {
    return Status::kBadRecord;
  }

  Beautifier& beautifier = *engine.beautifier;
  FaceSet set = {*engine.heap};
  HeapArray<FaceCacheRecord> records;
  MIREL_TRY(ReadFaces(facePart, set));
  MIREL_TRY(ReadRecords(cachePart, *beautifier.heap, records));

  engine.operationFlags |= header.engineFlags;
  beautifier.operationFlags |= header.beautifierFlags;
  // New faces must not inherit the analysis that other faces left under their ids.
  if (set.faces || records) beautifier.faceRecords = std::move(records);
  if (set.faces) {
    if (rescaled) {
      const double factor = static_cast<double>(referenceSize) / header.referenceSize;
      for (EngineFace& face : set.faces) Rescale(face, factor);
    }
    *count = set.faces.size();
    *faces = set.faces.release();
  }
  return Status::kOk;
}

}  // namespace mirel
