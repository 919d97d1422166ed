// The operations behind BeautifierOps; mirel/beautifier.h says what they do. Each checks all its
// arguments but the beautifier.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

Status BeautifierProcess(Beautifier& beautifier, const EngineImage* firstImage,
                         EngineImage* workImage, EngineImage* image, BeautifierFace* faces,
                         int32_t count, StatusReport** report, ProgressCallback callback,
                         void* data);

Status BeautifierAnalyzeFaces(Beautifier& beautifier, EngineImage* image, BeautifierFace* faces,
                              int32_t count, uint32_t* faceIds);

// The record's size must be 80, 84, 92 or 192, and that many bytes must be readable. A null record
// leaves the beautifier as it was, and a wrong record or block size only marks the call in
// operationFlags. A type or mode out of range stops at its block, when the record's flags, the
// smoothing variant and the blocks before it have already been taken.
Status BeautifierSetParameters(Beautifier& beautifier, const BeautifierParams* params);

Status BeautifierGetFaceResult(Beautifier& beautifier, int32_t faceId, FeatureMask* features);

Status BeautifierGetRecommendedConfigurations(Beautifier& beautifier, const EngineImage* image,
                                              const BeautifierFace* faces, int32_t count,
                                              BeautifierParams* params);

Status BeautifierPreprocess(Beautifier& beautifier, EngineImage* image, const BeautifierFace* faces,
                            int32_t count, const PreprocessParams* params);

Status BeautifierComputeExposureAndWBGrades(Beautifier& beautifier, EngineImage* image,
                                            const BeautifierFace* faces, int32_t count,
                                            uint8_t* exposureGrade, uint8_t* whiteBalanceGrade);

}  // namespace mirel
