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

// Locks the pixels and gives the description that holds for them while they stay locked: a bitmap
// may answer differently before, as when another thread reconfigures it. 0, or kBitmapFailure with
// nothing locked. On Android the description is asked for once the pixels are locked; the stand-in
// checks the buffer against the description that it gives.
#ifdef __ANDROID__
inline int LockBitmapPixels(JNIEnv* env, jobject bitmap, void** pixels, AndroidBitmapInfo* info) {
  *pixels = nullptr;
  if (AndroidBitmap_lockPixels(env, bitmap, pixels) != ANDROID_BITMAP_RESULT_SUCCESS)
    return kBitmapFailure;
  if (*pixels != nullptr &&
      AndroidBitmap_getInfo(env, bitmap, info) == ANDROID_BITMAP_RESULT_SUCCESS) {
    return 0;
  }
  AndroidBitmap_unlockPixels(env, bitmap);
  *pixels = nullptr;
  return kBitmapFailure;
}
#else
int LockBitmapPixels(JNIEnv* env, jobject bitmap, void** pixels, AndroidBitmapInfo* info);
#endif

}  // namespace mirel
