// The two requests about exposure and white balance.
#include "beautifier/operations.h"
#include "engine/faces.h"
#include "engine/requests.h"

namespace mirel {

Status EnginePreprocess(EngineObject& engine, EngineImage* image, const EngineFace* faces,
                        int32_t count, const PreprocessConfig* config) {
  // A null face array is refused here even with a count of 0, which AreFacesValid alone would
  // accept. The flag below is therefore set only for requests with usable arguments.
  if (!IsRequestImage(image) || config == nullptr || faces == nullptr ||
      !AreFacesValid(faces, count)) {
    return Status::kBadArgument;
  }
  engine.operationFlags |= kRanPreprocess;

  // The built records point into the faces' internal arrays, so the faces must stay in place until
  // the beautifier returns.
  const auto built = BuildBeautifierFaces(*engine.heap, std::span(faces, count), SizeOf(*image));
  if (!built) return Status::kOutOfMemory;
  const PreprocessParams params = {sizeof(params), config->exposureStrength,
                                   config->whiteBalanceStrength};
  return BeautifierPreprocess(*engine.beautifier, image, built.data(), count, &params);
}

// Refused arguments leave both grades untouched. Past that check both are written whatever the
// outcome, so the status decides whether they mean anything.
Status EngineComputeExposureAndWBGrades(EngineObject& engine, EngineImage* image,
                                        const EngineFace* faces, int32_t count,
                                        int32_t* exposureGrade, int32_t* whiteBalanceGrade) {
  if (!IsRequestImage(image) || faces == nullptr || !AreFacesValid(faces, count) ||
      exposureGrade == nullptr || whiteBalanceGrade == nullptr) {
    return Status::kBadArgument;
  }
  engine.operationFlags |= kRanComputeGrades;

  // Starting from 0 gives the outputs a defined value when memory runs out and the beautifier is
  // not called.
  uint8_t exposure = 0;
  uint8_t whiteBalance = 0;
  const auto built = BuildBeautifierFaces(*engine.heap, std::span(faces, count), SizeOf(*image));
  const Status status =
      built ? BeautifierComputeExposureAndWBGrades(*engine.beautifier, image, built.data(), count,
                                                   &exposure, &whiteBalance)
            : Status::kOutOfMemory;
  *exposureGrade = exposure;
  *whiteBalanceGrade = whiteBalance;
  return status;
}

}  // namespace mirel
