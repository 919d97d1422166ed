/*
 * Builds and destroys the engine object, and fills the table through which callers reach its
 * requests. CreateEngine allocates the object on the caller's heap and gives it a beautifier that
 * works on a borrowed view of the same heap. The destructor takes the beautifier down again, while
 * the caller's heap stays alive. Requests share the object's orientation and its record of the
 * operations that ran.
 */
#include "engine/engine.h"

#include "base/c_operation.h"
#include "base/trig.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {
namespace {

void EngineDestroy(Engine* handle) {
  if (auto* engine = static_cast<EngineObject*>(handle)) Delete(*engine->heap, engine);
}

// The point arrays can be reached only through the records, so they go first. The count has to
// cover the whole set, as the arrays of records beyond it are not released. A negative count is
// taken as 0, and then only the record block is freed.
void EngineDestroyFaceSet(Engine* handle, EngineFace* faces, int32_t count) {
  if (handle == nullptr || faces == nullptr) return;
  auto& engine = static_cast<EngineObject&>(*handle);
  ReleasePointArrays(*engine.heap, std::span(faces, std::max(count, 0)));
  HeapFree(*engine.heap, faces);
  engine.operationFlags |= kRanDestroyFaceSet;
}

Status EngineSetImageOrientation(EngineObject& engine, int32_t degrees) {
  engine.operationFlags |= kRanSetImageOrientation;
  // An angle that normalising would change is refused, not folded, and the earlier orientation
  // stays in force.
  if (degrees != NormalizeDegrees(degrees)) return Status::kBadArgument;
  engine.orientation = degrees;
  return Status::kOk;
}

constexpr EngineOps kEngineOps = {
    .destroy = EngineDestroy,
    .destroyFaceSet = EngineDestroyFaceSet,
    .detectFaces = COperation<EngineObject, EngineDetectFaces>,
    .preprocess = COperation<EngineObject, EnginePreprocess>,
    .analyzeFaces = COperation<EngineObject, EngineAnalyzeFaces>,
    .getRecommendedConfigurations = COperation<EngineObject, EngineGetRecommendedConfigurations>,
    .process = COperation<EngineObject, EngineProcess>,
    .setImageOrientation = COperation<EngineObject, EngineSetImageOrientation>,
    .computeExposureAndWBGrades = COperation<EngineObject, EngineComputeExposureAndWBGrades>,
    .exportState = COperation<EngineObject, EngineExportState>,
    .importState = COperation<EngineObject, EngineImportState>,
};

}  // namespace

// Empties the records of all faces at once, and leaves the rest of the beautifier's state alone.
void ForgetFaceAnalysis(EngineObject& engine) { engine.beautifier->faceRecords = {}; }

BorrowedHeap::BorrowedHeap(Heap& lender) : lender_(&lender) {
  // One table serves all borrowed heaps, so its functions capture nothing and find the lender
  // through the heap they are called with.
  static constexpr HeapOps kOps = {
      [](Heap*) {},
      [](Heap* self, uint32_t size) {
        return HeapAlloc(*static_cast<BorrowedHeap*>(self)->lender_, size);
      },
      [](Heap* self, void* block) { HeapFree(*static_cast<BorrowedHeap*>(self)->lender_, block); }};
  ops = &kOps;
}

// The pointer is null when creation failed halfway. This body runs before the members are
// destroyed, so beautifierHeap still works while the beautifier gives back its memory.
EngineObject::~EngineObject() {
  if (beautifier != nullptr) beautifier->ops->destroy(beautifier);
}

Status CreateEngine(Heap* heap, Engine** created) {
  // The output is cleared before the heap is checked, so a caller who passes a null heap still
  // reads a null engine.
  if (created == nullptr) return Status::kBadArgument;
  *created = nullptr;
  if (heap == nullptr) return Status::kBadArgument;

  HeapPtr<EngineObject> engine = New<EngineObject>(*heap, *heap);
  if (!engine) return Status::kOutOfMemory;
  engine->ops = &kEngineOps;

  constexpr BeautifierParams kAllOff = {sizeof(kAllOff), PARAMS_WHOLE_IMAGE | PARAMS_SMALL_FACES};
  VxBeautifier* beautifier = nullptr;
  // The beautifier keeps working on a heap that is a member of the engine, which is why the engine
  // must not be copied or moved. If this call fails, the owning pointer destroys the half-built
  // engine.
  MIREL_TRY(FromCode(VxBeautifierCreate(&engine->beautifierHeap, &kAllOff, &beautifier)));
  engine->beautifier = static_cast<Beautifier*>(beautifier);
  *created = engine.release();
  return Status::kOk;
}

}  // namespace mirel
