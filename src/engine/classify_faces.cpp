// Age and gender classes, from a reduced grey copy of the image.
#include "classifier/classifier.h"
#include "engine/analysis_copy.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {
namespace {

using classifier::ClassifierFace;

constexpr int kClassifierSide = 640;
constexpr uint32_t kAgeAndGender = 3;

// Rects, eyes and the image handed to the classifier must share one coordinate system, so each
// passes through the same Q10 factors, where 1024 stands for 1. A factor of 512, for instance,
// turns an x of 300 into 150.
ClassifierFace ToClassifierFace(const EngineFace& face, ScaleFactors scale) {
  return {.rect = ScaleRectQ10(face.rect, scale),
          .eyes = {ScalePointQ10(face.leftEye, scale), ScalePointQ10(face.rightEye, scale)},
          .id = static_cast<uint32_t>(face.id)};
}

// The new object goes to its owner before setParams runs, so a refused parameter set still
// releases it when the caller's pointer goes out of scope.
Status CreateClassifier(Heap& heap, classifier::ClassifierPtr& instance) {
  const classifier::ClassifierEntry* entry = classifier::GetClassifierEntry();
  classifier::ClassifierInstance* created = nullptr;
  MIREL_TRY(entry->table->create(entry, &heap, &created));
  instance.reset(created);
  const classifier::ClassifierParams params = {.capacity = kMaxFaces,
                                               .mode = classifier::ClassifierMode::kStartAfresh};
  return created->ops->setParams(created, &params);
}

// Reads both results before writing, so a failure leaves the face's classes as they were. The face
// needs its internal array and a point count of at most FACE_POINT_COUNT, because the classes go
// into the pair at index pointCount. The confidence is overwritten by the second call and dropped.
Status StoreClasses(classifier::ClassifierInstance& instance, uint32_t index, EngineFace& face) {
  uint32_t age = 0;
  uint32_t gender = 0;
  uint32_t confidence = 0;
  MIREL_TRY(instance.ops->getAgeResult(&instance, index, &age, &confidence));
  MIREL_TRY(instance.ops->getGenderResult(&instance, index, &gender, &confidence));
  ClassesOf(face) = {static_cast<int32_t>(age), static_cast<int32_t>(gender)};
  return Status::kOk;
}

}  // namespace

Status ClassifyFaces(EngineObject& engine, const EngineImage& image, std::span<EngineFace> faces) {
  if (!IsImageValid(&image) || faces.empty()) return Status::kBadArgument;
  Heap& heap = *engine.heap;
  GrayImage gray;
  MIREL_TRY(MakeGrayCopy(heap, image, kClassifierSide, gray));
  const CopyScale scale(SizeOf(image), gray.size());

  const auto scaled = HeapArray<ClassifierFace>::Allocate(heap, faces.size());
  if (!scaled) return Status::kOutOfMemory;
  for (int i = 0; i < scaled.size(); ++i) scaled[i] = ToClassifierFace(faces[i], scale.toCopy);

  // Declared after the grey copy and the scaled faces, so it is destroyed before them.
  classifier::ClassifierPtr instance;
  MIREL_TRY(CreateClassifier(heap, instance));
  const EngineImage grayImage = AsImage(gray);
  MIREL_TRY(instance->ops->classify(instance.get(), kAgeAndGender, scaled.data(), scaled.size(),
                                    &grayImage));
  // The index counts all faces, including those skipped for lack of an internal array, since
  // results are fetched by position in the list given to classify.
  for (uint32_t i = 0; i < faces.size(); ++i) {
    if (faces[i].internalPoints != nullptr) MIREL_TRY(StoreClasses(*instance, i, faces[i]));
  }
  return Status::kOk;
}

}  // namespace mirel
