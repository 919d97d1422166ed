/*
 * Recommends one configuration for each face. A face without points is first classified, then all
 * faces go to the beautifier in one call, and its answers are converted into the caller's array,
 * index for index.
 */
#include "beautifier/operations.h"
#include "engine/configuration.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {
namespace {

// For a face straight from detection. Where this fails, the face is still recommended for, with the
// classes it had.
void TryToClassify(EngineObject& engine, const EngineImage& image, EngineFace& face) {
  // Has to come first: ClassifyFaces stores classes only for a face that has an internal point
  // array.
  static_cast<void>(AllocatePointArrays(*engine.heap, face));
  static_cast<void>(ClassifyFaces(engine, image, {&face, 1}));
}

}  // namespace

Status EngineGetRecommendedConfigurations(EngineObject& engine, const EngineImage* image,
                                          EngineFace* faces, int32_t count,
                                          EngineConfiguration* configurations) {
  if (!IsRequestImage(image) || faces == nullptr || configurations == nullptr ||
      !AreFacesValid(faces, count)) {
    return Status::kBadArgument;
  }
  engine.operationFlags |= kRanGetRecommendedConfigurations;
  // No faces is a success that writes nothing, but both pointers must still be non-null.
  if (count == 0) return Status::kOk;

  TakeEditedPoints(std::span(faces, count));
  const auto built = HeapArray<BeautifierFace>::Allocate(*engine.heap, count);
  const auto params = HeapArray<BeautifierParams>::Allocate(*engine.heap, count);
  if (!built || !params) return Status::kOutOfMemory;
  for (int i = 0; i < count; ++i) {
    if (faces[i].pointCount == 0) TryToClassify(engine, *image, faces[i]);
    built[i] = BuildBeautifierFace(faces[i], SizeOf(*image));
  }

  MIREL_TRY(BeautifierGetRecommendedConfigurations(*engine.beautifier, image, built.data(), count,
                                                   params.data()));
  // Reached only when the beautifier succeeded; after an error the caller's configurations are as
  // they were.
  for (int i = 0; i < count; ++i) ToConfiguration(params[i], configurations[i]);
  return Status::kOk;
}

}  // namespace mirel
