// Copies between the application's Java records and the engine's.
//
// Each function gives false, and does no more, at the first object, field or array element that is
// missing or of the wrong class, and when an exception is pending. It leaves no local reference
// behind. Objects are filled, never created.
#pragma once

#include <jni.h>

#include <optional>

#include "mirel/engine.h"

namespace mirel::jni {

// Of a ZelFace.
std::optional<int> ReadFaceId(JNIEnv* env, jobject face);

// The eyes and the mouth of one element of a ZelFace[].
bool ReadEyesAndMouth(JNIEnv* env, jobjectArray faces, int index, EngineFace& record);

// All of a ZelFace, but for its id when reading; the landmarks only if the record has points. A
// failed read leaves the record as it was.
bool ReadFace(JNIEnv* env, jobject face, EngineFace& record);
bool WriteFace(JNIEnv* env, const EngineFace& record, jobject face);

// A ZelConfiguration. Colour components keep their low eight bits.
bool ReadConfiguration(JNIEnv* env, jobject object, EngineConfiguration& configuration);
bool WriteConfiguration(JNIEnv* env, const EngineConfiguration& configuration, jobject object);

// A ZelEnginePreprocessCfg.
bool ReadPreprocessConfig(JNIEnv* env, jobject object, PreprocessConfig& config);

}  // namespace mirel::jni
