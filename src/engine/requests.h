// The requests behind EngineOps; mirel/engine.h says what they do. Each checks its arguments, and
// only then sets its bit of the engine's operationFlags.
#pragma once

#include <span>

#include "engine/engine.h"

namespace mirel {

inline constexpr int kMinImageSide = 64;
inline constexpr int kMaxFaces = 100;

inline bool IsRequestImage(const EngineImage* image) {
  return IsImageValid(image) && image->width >= kMinImageSide && image->height >= kMinImageSide;
}

Status EngineDetectFaces(EngineObject& engine, const EngineImage* image, EngineFace** faces,
                         int32_t* count);

Status EnginePreprocess(EngineObject& engine, EngineImage* image, const EngineFace* faces,
                        int32_t count, const PreprocessConfig* config);

Status EngineAnalyzeFaces(EngineObject& engine, EngineImage* image, EngineFace* faces,
                          int32_t count);

Status EngineGetRecommendedConfigurations(EngineObject& engine, const EngineImage* image,
                                          EngineFace* faces, int32_t count,
                                          EngineConfiguration* configurations);

Status EngineProcess(EngineObject& engine, EngineImage* image, EngineFace* faces, int32_t count,
                     const EngineConfiguration* configuration);

Status EngineComputeExposureAndWBGrades(EngineObject& engine, EngineImage* image,
                                        const EngineFace* faces, int32_t count,
                                        int32_t* exposureGrade, int32_t* whiteBalanceGrade);

Status EngineExportState(EngineObject& engine, uint32_t referenceSize, const EngineFace* faces,
                         int32_t count, uint8_t* blob, uint32_t* size);

Status EngineImportState(EngineObject& engine, const uint8_t* blob, uint32_t size,
                         uint32_t referenceSize, EngineFace** faces, int32_t* count);

// For a new face set, whose ids start again from 1: the analysis of the faces before is dropped,
// so that none of them lends its geometry to a new face.
void ForgetFaceAnalysis(EngineObject& engine);

// A step of analysis and of the recommendation: stores the age and gender classes of each face that
// has an internal point array.
Status ClassifyFaces(EngineObject& engine, const EngineImage& image, std::span<EngineFace> faces);

}  // namespace mirel
