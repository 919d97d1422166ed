/*
 * Translates a request into the beautifier's own terms and runs it: validated faces become
 * BeautifierFace records, the configuration becomes BeautifierParams, and the parameters are set
 * on the beautifier before it processes the image.
 */
#include "beautifier/operations.h"
#include "engine/configuration.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {

Status EngineProcess(EngineObject& engine, EngineImage* image, EngineFace* faces, int32_t count,
                     const EngineConfiguration* configuration) {
  if (!IsRequestImage(image) || configuration == nullptr || count > kMaxFaces ||
      !AreFacesValid(faces, count)) {
    return Status::kBadArgument;
  }
  // Set before any step that can run out of memory, so the bit stays set when the request then
  // fails.
  engine.operationFlags |= kRanProcess;

  TakeEditedPoints(std::span(faces, count));
  const auto built = BuildBeautifierFaces(*engine.heap, std::span(faces, count), SizeOf(*image));
  if (!built) return Status::kOutOfMemory;

  const BeautifierParams params = ToParams(*configuration);
  MIREL_TRY(BeautifierSetParameters(*engine.beautifier, &params));
  return BeautifierProcess(*engine.beautifier, /*firstImage=*/nullptr, /*workImage=*/nullptr, image,
                           built.data(), count, /*report=*/nullptr, /*callback=*/nullptr, nullptr);
}

}  // namespace mirel
