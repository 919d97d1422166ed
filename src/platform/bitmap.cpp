/*
 * Calls the Java methods of a bitmap by name through JNI. Each lookup refuses to start on a null
 * bitmap or while an exception is pending, so after one failure the remaining steps make no
 * further Java call. Locking takes the description first, then the buffer, and undoes the lock
 * when the buffer does not fit the description.
 */
#include "platform/bitmap.h"

using mirel::kBitmapFailure;

namespace {

// Null when it is missing, or when no call may be made.
jmethodID MethodOf(JNIEnv* env, jobject bitmap, const char* name, const char* signature) {
  if (bitmap == nullptr || env->ExceptionCheck()) return nullptr;
  const jclass type = env->GetObjectClass(bitmap);
  const jmethodID method = env->GetMethodID(type, name, signature);
  env->DeleteLocalRef(type);
  return method;
}

uint32_t Ask(JNIEnv* env, jobject bitmap, const char* getter) {
  const jmethodID method = MethodOf(env, bitmap, getter, "()I");
  return method != nullptr ? env->CallIntMethod(bitmap, method) : 0;
}

}  // namespace

// The braces evaluate in order: if getWidth throws, the other three give 0 without a call, so one
// test at the end covers all four.
int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info) {
  *info = {Ask(env, bitmap, "getWidth"), Ask(env, bitmap, "getHeight"),
           Ask(env, bitmap, "getRowBytes"), static_cast<int32_t>(Ask(env, bitmap, "getFormat"))};
  return bitmap == nullptr || env->ExceptionCheck() ? kBitmapFailure : 0;
}

int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** pixels) {
  AndroidBitmapInfo info;
  return mirel::LockBitmapPixels(env, bitmap, pixels, &info);
}

// The buffer must hold every row of the description that comes with it.
int mirel::LockBitmapPixels(JNIEnv* env, jobject bitmap, void** pixels, AndroidBitmapInfo* info) {
  *pixels = nullptr;
  if (AndroidBitmap_getInfo(env, bitmap, info) != 0) return kBitmapFailure;
  const jmethodID lock = MethodOf(env, bitmap, "lockPixels", "()Ljava/nio/ByteBuffer;");
  if (lock == nullptr) return kBitmapFailure;
  const jobject buffer = env->CallObjectMethod(bitmap, lock);
  if (env->ExceptionCheck() || buffer == nullptr) return kBitmapFailure;

  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  // A buffer that is not direct has capacity -1, which the cast alone would turn into a huge size.
  // The product needs 64 bits: 65536 times 65536 would wrap to 0 in 32.
  if (capacity >= 0 && static_cast<uint64_t>(capacity) >= uint64_t{info->stride} * info->height) {
    *pixels = env->GetDirectBufferAddress(buffer);
  }
  env->DeleteLocalRef(buffer);
  if (*pixels != nullptr) return 0;
  AndroidBitmap_unlockPixels(env, bitmap);
  return kBitmapFailure;
}

int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  const jmethodID unlock = MethodOf(env, bitmap, "unlockPixels", "()V");
  if (unlock == nullptr) return kBitmapFailure;
  env->CallVoidMethod(bitmap, unlock);
  return env->ExceptionCheck() ? kBitmapFailure : 0;
}
