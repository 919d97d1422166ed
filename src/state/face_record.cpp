/*
 * Finds records by a linear search for the face id, and grows or clears them ahead of an analysis.
 * Growing replaces the whole array, so pointers from an earlier search no longer hold afterwards.
 */
#include "state/face_record.h"

#include <algorithm>

namespace mirel {

FaceCacheRecord* FindFaceRecord(const HeapArray<FaceCacheRecord>& records, int faceId) {
  FaceCacheRecord* found = std::ranges::find(records, faceId, &FaceCacheRecord::faceId);
  return found != records.end() ? found : nullptr;
}

Status PrepareFaceRecords(Heap& heap, std::span<const BeautifierFace> faces,
                          HeapArray<FaceCacheRecord>& records) {
  const auto isNew = [&](const BeautifierFace& face) { return !FindFaceRecord(records, face.id); };
  if (const int64_t added = std::ranges::count_if(faces, isNew); added > 0) {
    auto grown = HeapArray<FaceCacheRecord>::Allocate(heap, records.size() + added);
    if (!grown) return Status::kOutOfMemory;
    FaceCacheRecord* next = grown.begin() + records.size();
    // Runs while `records` is still the old array, which isNew searches. With 2 records and 2 new
    // faces, the new ids take slots 2 and 3.
    for (const BeautifierFace& face : faces) {
      if (isNew(face)) (next++)->faceId = face.id;
    }
    std::ranges::move(records, grown.begin());
    records = std::move(grown);
  }

  for (const BeautifierFace& face : faces) {
    FaceCacheRecord& record = *FindFaceRecord(records, face.id);
    // A new record has no placement yet, so it is filled in here too.
    if (record.measuredFor != PlacementOf(face)) {
      record = {.faceId = face.id, .measuredFor = PlacementOf(face)};
    }
  }
  return Status::kOk;
}

}  // namespace mirel
