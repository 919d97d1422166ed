// The beautifier's exported factories and its table of operations.
#include <cstddef>

#include "base/c_operation.h"
#include "beautifier/operations.h"

namespace mirel {
namespace {

// The size is checked only where pointers take four bytes, but the offsets must hold on every
// target.
static_assert(sizeof(void*) != 4 || sizeof(BeautifierFace) == 96);
static_assert(offsetof(BeautifierFace, view) == 28 && offsetof(BeautifierFace, mouthBox) == 64);
static_assert(sizeof(PreprocessParams) == 12);

void BeautifierDestroy(VxBeautifier* handle) {
  if (handle == nullptr) return;
  auto* beautifier = static_cast<Beautifier*>(handle);
  // The reference is fetched first because Delete ends the object that stores it. The heap goes
  // last, since it still has to take the block back: a beautifier owns the heap it was created
  // with.
  Heap& heap = *beautifier->heap;
  Delete(heap, beautifier);
  HeapDestroy(heap);
}

// The mask is cleared even when there is no beautifier to ask.
int32_t GetFaceResult(VxBeautifier* handle, int32_t faceId, FeatureMask* features) {
  if (features != nullptr) *features = 0;
  return COperation<Beautifier, BeautifierGetFaceResult>(handle, faceId, features);
}

// COperation wraps functions that take a Beautifier reference and return a Status, to fit entries
// that take a handle. Destroy and getFaceResult have their own wrappers, for a null handle and for
// clearing the mask.
constexpr BeautifierOps kBeautifierOps = {
    .destroy = BeautifierDestroy,
    .process = COperation<Beautifier, BeautifierProcess>,
    .analyzeFaces = COperation<Beautifier, BeautifierAnalyzeFaces>,
    .setParameters = COperation<Beautifier, BeautifierSetParameters>,
    .getFaceResult = GetFaceResult,
    .getRecommendedConfigurations = COperation<Beautifier, BeautifierGetRecommendedConfigurations>,
    .preprocess = COperation<Beautifier, BeautifierPreprocess>,
    .computeExposureAndWBGrades = COperation<Beautifier, BeautifierComputeExposureAndWBGrades>,
};

Status CreateBeautifier(Heap* heap, const BeautifierParams* params, VxBeautifier** created) {
  if (created == nullptr) return Status::kBadArgument;
  *created = nullptr;
  // The result is already null here, so a caller who passed a place for it finds no stale handle
  // after a failure.
  if (heap == nullptr || params == nullptr) return Status::kBadArgument;

  HeapPtr<Beautifier> beautifier = New<Beautifier>(*heap);
  if (!beautifier) return Status::kOutOfMemory;
  beautifier->ops = &kBeautifierOps;
  beautifier->heap = heap;
  // If the parameters are refused, the HeapPtr deletes the beautifier but leaves the heap to the
  // caller. Only success hands the heap over.
  MIREL_TRY(BeautifierSetParameters(*beautifier, params));
  *created = beautifier.release();
  return Status::kOk;
}

}  // namespace

Status BeautifierGetFaceResult(Beautifier& beautifier, int32_t faceId, FeatureMask* features) {
  if (features == nullptr) return Status::kBadArgument;
  beautifier.operationFlags |= kRanGetFaceResult;
  // An id without a record is a bad argument, yet the mask is still filled: 0 when there are
  // records for other faces, the enabled features when there are none at all.
  if (const FaceCacheRecord* record = FindFaceRecord(beautifier.faceRecords, faceId)) {
    *features = record->faceMask;
    return Status::kOk;
  }
  *features = beautifier.faceRecords ? 0 : beautifier.enabledFeatures;
  return Status::kBadArgument;
}

}  // namespace mirel

int32_t VxBeautifierCreate(Heap* heap, const BeautifierParams* params, VxBeautifier** beautifier) {
  return mirel::ToCode(mirel::CreateBeautifier(heap, params, beautifier));
}

int32_t VxHeapCreate(void) { return STATUS_NOT_SUPPORTED; }

// Adjacent literals are joined at compile time, so MIREL_VERSION has to be a string literal.
const char VxVersion[] = "mirel " MIREL_VERSION;
const char VxCopyright[] = "Copyright (c) the mirel authors";
