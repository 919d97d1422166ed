// The natives that move faces and configurations between Java and the engine.
#include <cstdio>

#include "jni/handles.h"
#include "jni/java_records.h"
#include "jni/wrapper.h"

// The analysis also logs under the name that it has in the gallery.
#define MIREL_TRACE_ANALYSIS(step) \
  MIREL_LOG("Java_com_tarvo_media_gallery_facebeauty_ZelEngine_nativeAnalyzeFace " step)

namespace mirel {
namespace {

// This stores the user's photograph in the clear, so it is only for a developer's build.
void DumpPicture([[maybe_unused]] const EngineWrapper& wrapper) {
#ifdef MIREL_DEBUG_DUMP
  MIREL_LOG("write data start");
  if (FILE* file = std::fopen("./sdcard/image.yuv", "wb+")) {
    std::fwrite(wrapper.mWorking.data, 1, wrapper.mWorking.samples().size(), file);
    std::fclose(file);
  }
  MIREL_LOG("write data end");
#endif
}

void AnalyzeFaces(JNIEnv* env, EngineWrapper& wrapper, jobjectArray javaFaces) {
  MIREL_TRACE_ANALYSIS("2");
  for (int i = 0; i < wrapper.mFacesCount; ++i) {
    MIREL_TRACE_ANALYSIS("3");
    if (!jni::ReadEyesAndMouth(env, javaFaces, i, wrapper.mFaces[i])) return;
    MIREL_TRACE_ANALYSIS("4");
  }
  MIREL_TRACE_ANALYSIS("5");
  wrapper.LogFaceSet();
  MIREL_LOG("wrapper->mImage : %p", static_cast<void*>(&wrapper.mImage));
  wrapper.LogSize();
  DumpPicture(wrapper);

  ZelAnalyzeFaces(wrapper.ZEL_ENGINE, &wrapper.mImage, wrapper.mFaces, wrapper.mFacesCount);
  MIREL_TRACE_ANALYSIS("6");
  for (int i = 0; i < wrapper.mFacesCount; ++i) {
    MIREL_LOG("i:%d  pFace->landmarks:%p", i, static_cast<void*>(wrapper.mFaces[i].points));
  }
  MIREL_TRACE_ANALYSIS("7");
}

// The record that a ZelFace names by its id, or null.
EngineFace* RecordOf(JNIEnv* env, const EngineWrapper& wrapper, jobject javaFace) {
  const std::optional<int> id = jni::ReadFaceId(env, javaFace);
  return id ? wrapper.FindFace(*id) : nullptr;
}

}  // namespace

// Faces are in the order of their size. 1, or 0 for a failure.
MIREL_NATIVE(jint, nativeGetFaceByIndex)
(JNIEnv* env, jobject, jlong handle, jint index, jobject javaFace) {
  MIREL_TRACE("nativeGetFaceByIndex 1");
  const jni::Lease wrapper = jni::LiveWrapper(handle);
  if (wrapper == nullptr || index < 0 || index >= wrapper->mFacesCount ||
      !jni::WriteFace(env, wrapper->mFaces[index], javaFace)) {
    MIREL_TRACE("nativeGetFaceByIndex 3");
    return 0;
  }
  MIREL_TRACE("nativeGetFaceByIndex 2");
  return 1;
}

// Takes one ZelFace for each detected face, in their order, with its corrected eyes and mouth.
// Always 0: nativeGetFaceByIndex shows what came of it.
MIREL_NATIVE(jint, nativeAnalyzeFace)(JNIEnv* env, jobject, jlong handle, jobjectArray javaFaces) {
  MIREL_TRACE("nativeAnalyzeFace 1");
  MIREL_TRACE_ANALYSIS("1");
  if (const jni::Lease wrapper = jni::LiveWrapper(handle)) AnalyzeFaces(env, *wrapper, javaFaces);
  MIREL_TRACE_ANALYSIS("8");
  MIREL_TRACE("nativeAnalyzeFace 2");
  return 0;
}

// Also takes over the application's edits of the face. 1, or 0 for a failure.
MIREL_NATIVE(jint, nativeGetRecommendedConfigurations)
(JNIEnv* env, jobject, jlong handle, jobject javaFace, jobject javaConfiguration) {
  const jni::Lease wrapper = jni::LiveWrapper(handle);
  EngineFace* face = wrapper != nullptr ? RecordOf(env, *wrapper, javaFace) : nullptr;
  if (face == nullptr) return 0;
  MIREL_LOG("GetRecommendedConfigurations 1");
  if (!jni::ReadFace(env, javaFace, *face)) return 0;
  MIREL_LOG("GetRecommendedConfigurations 2");

  EngineConfiguration configuration = {};
  const int32_t result = ZelGetRecommendedConfigurations(wrapper->ZEL_ENGINE, &wrapper->mImage,
                                                         face, 1, &configuration);
  return jni::WriteConfiguration(env, configuration, javaConfiguration) && result >= 0;
}

// Starts from the picture as it was given, undoing earlier processing and correction. 1, or 0 for
// a failure.
MIREL_NATIVE(jint, nativeProcess)
(JNIEnv* env, jobject, jlong handle, jobject javaFace, jobject javaConfiguration) {
  const jni::Lease wrapper = jni::LiveWrapper(handle);
  if (wrapper == nullptr) return 0;
  MIREL_TRACE("nativeProcess 1");
  EngineFace* face = RecordOf(env, *wrapper, javaFace);
  EngineConfiguration configuration = {};
  if (face == nullptr || !jni::ReadConfiguration(env, javaConfiguration, configuration)) return 0;

  wrapper->RestorePicture();
  return ZelProcess(wrapper->ZEL_ENGINE, &wrapper->mImage, face, 1, &configuration) >= 0;
}

}  // namespace mirel
