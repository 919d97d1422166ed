// A Java bitmap's pixels: Android's three calls there, and a stand-in for them everywhere else.
#pragma once

#include <jni.h>

#ifdef __ANDROID__
#include <android/bitmap.h>
#else
#include <cstdint>

// The stand-in takes any object that has the methods
//
//   int getWidth(), int getHeight(), int getRowBytes(), int getFormat(),
//   java.nio.ByteBuffer lockPixels() (a direct buffer, or null) and void unlockPixels().
//
// The calls give 0, or a negative number; an exception that a method throws stays pending.
struct AndroidBitmapInfo {
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  int32_t format;
};

int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info);
int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** pixels);
int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap);
#endif

namespace mirel {

inline constexpr int kBitmapFormatRgba8888 = 1;
inline constexpr int kBitmapFailure = -1;

}  // namespace mirel
