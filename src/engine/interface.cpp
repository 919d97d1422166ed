// The exported C functions: each calls one slot of the engine's table.
#include "engine/engine.h"
#include "platform/log.h"

namespace {

// Testing the engine here matters because the table itself is read through that pointer. The other
// arguments pass on unchecked, and the function behind the slot judges them.
template <typename Slot, typename... Arguments>
int32_t Call(Slot EngineOps::*slot, Engine* engine, Arguments... arguments) {
  return engine != nullptr ? (engine->ops->*slot)(engine, arguments...) : STATUS_BAD_ARGUMENT;
}

}  // namespace

int32_t ZelEngineCreate(Engine** engine) { return ZelEngineCreate2(&mirel::DefaultHeap(), engine); }

int32_t ZelEngineCreate2(Heap* heap, Engine** engine) {
  return mirel::ToCode(mirel::CreateEngine(heap, engine));
}

// The status code is lost here. A failed creation shows only as a null result, which CreateEngine
// ensures by clearing its output first.
Engine* BeautifyZelEngineCreate(void) {
  Engine* engine = nullptr;
  if (ZelEngineCreate(&engine) == STATUS_OK) MIREL_LOG(" Create Zel Engine success!\n");
  return engine;
}

// This slot returns nothing, so it does not go through Call. The engine must not be used
// afterwards, and face sets should be released before it, since their release needs the engine's
// heap.
void ZelDestroy(Engine* engine) {
  if (engine == nullptr) return;
  engine->ops->destroy(engine);
  MIREL_LOG(" Destroy Zel Engine sucess! \n");
}

// A null engine leaves the faces allocated, as there is no heap to return them to.
void ZelDestroyFaceSet(Engine* engine, EngineFace* faces, int32_t count) {
  if (engine != nullptr) engine->ops->destroyFaceSet(engine, faces, count);
}

int32_t ZelSetImageOrientation(Engine* engine, int32_t degrees) {
  return Call(&EngineOps::setImageOrientation, engine, degrees);
}

// On success the records belong to the caller, who gives them back through ZelDestroyFaceSet with
// the same engine. When no face is found or the detection fails, EngineDetectFaces writes neither
// output, so both should hold known values beforehand. A successful detection also discards the
// engine's analysis of earlier faces.
int32_t ZelDetectFaces(Engine* engine, const EngineImage* image, EngineFace** faces,
                       int32_t* count) {
  return Call(&EngineOps::detectFaces, engine, image, faces, count);
}

int32_t ZelAnalyzeFaces(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count) {
  return Call(&EngineOps::analyzeFaces, engine, image, faces, count);
}

int32_t ZelGetRecommendedConfigurations(Engine* engine, const EngineImage* image, EngineFace* faces,
                                        int32_t count, EngineConfiguration* configurations) {
  return Call(&EngineOps::getRecommendedConfigurations, engine, image, faces, count,
              configurations);
}

int32_t ZelProcess(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count,
                   const EngineConfiguration* configuration) {
  return Call(&EngineOps::process, engine, image, faces, count, configuration);
}

// The image is not const, unlike the faces, which are only read.
int32_t ZelPreprocess(Engine* engine, EngineImage* image, const EngineFace* faces, int32_t count,
                      const PreprocessConfig* config) {
  return Call(&EngineOps::preprocess, engine, image, faces, count, config);
}

// The grades are computed as bytes and widened, so they lie in 0..255.
int32_t ZelComputeExposureAndWBGrades(Engine* engine, EngineImage* image, const EngineFace* faces,
                                      int32_t count, int32_t* exposureGrade,
                                      int32_t* whiteBalanceGrade) {
  return Call(&EngineOps::computeExposureAndWBGrades, engine, image, faces, count, exposureGrade,
              whiteBalanceGrade);
}
