// What lies behind a Java handle, and how the natives of ZelEngine are spelt.
#pragma once

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "image/image.h"
#include "mirel/engine.h"
#include "platform/log.h"

#define MIREL_NATIVE(Result, name) \
  extern "C" MIREL_API Result JNICALL Java_com_tarvo_media_common_imageproc_ZelEngine_##name

// Marks in the log how far a native has come.
#define MIREL_TRACE(step) MIREL_LOG("Java_com_tarvo_media_common_imageproc_ZelEngine_" step)

namespace mirel {

// The fields bear the names that the log lines give them. A wrapper lives from nativeCreate to
// nativeDestroy, in the set of live handles (jni/handles.h).
struct EngineWrapper {
  EngineWrapper() = default;
  EngineWrapper(const EngineWrapper&) = delete;
  EngineWrapper& operator=(const EngineWrapper&) = delete;
  ~EngineWrapper() {
    if (ZEL_ENGINE == nullptr) return;
    ZelDestroyFaceSet(ZEL_ENGINE, mFaces, mFacesCount);
    ZelDestroy(ZEL_ENGINE);
  }

  std::span<EngineFace> faces() const { return {mFaces, static_cast<size_t>(mFacesCount)}; }

  EngineFace* FindFace(int id) const {
    const auto found = std::ranges::find(faces(), id, &EngineFace::id);
    return found != faces().end() ? &*found : nullptr;
  }

  void RestorePicture() { CopyPlane<uint8_t>(mPristine, mWorking); }

  void LogFaceSet() const {
    MIREL_LOG("wrapper : %p", static_cast<const void*>(this));
    MIREL_LOG("wrapper->ZEL_ENGINE : %p", static_cast<void*>(ZEL_ENGINE));
    MIREL_LOG("wrapper->mFaces : %p", static_cast<void*>(mFaces));
    MIREL_LOG("wrapper->mFacesCount : %d", mFacesCount);
  }

  void LogSize() const {
    MIREL_LOG("wrapper->mWidth : %d", mImage.width);
    MIREL_LOG("wrapper->mHeight : %d", mImage.height);
  }

  Engine* ZEL_ENGINE = nullptr;
  EngineFace* mFaces = nullptr;  // Of the last detection that found any.
  int32_t mFacesCount = 0;
  EngineImage mImage = {};  // Describes mWorking.
  GrayImage mPristine;      // The YUYV bytes of the bitmap as it was given.
  GrayImage mWorking;

  // Kept by the set of live handles, under its lock.
  jlong handle = 0;
  EngineWrapper* nextLive = nullptr;
  int leases = 0;          // The natives that are using it.
  bool withdrawn = false;  // Out of the set, to be destroyed when the last lease ends.
};

}  // namespace mirel
