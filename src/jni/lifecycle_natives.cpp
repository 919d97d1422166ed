// The natives that deal with the whole picture: from the bitmap to the engine, and back.
#include <optional>

#include "jni/bitmap_conversion.h"
#include "jni/handles.h"
#include "jni/java_records.h"
#include "jni/wrapper.h"
#include "platform/bitmap.h"

namespace mirel {
namespace {

// Detection wants both sides longer than this.
constexpr int kMinDetectionSide = 300;

std::optional<AndroidBitmapInfo> RgbaInfoOf(JNIEnv* env, jobject bitmap) {
  AndroidBitmapInfo info;
  if (bitmap == nullptr || AndroidBitmap_getInfo(env, bitmap, &info) != 0 || info.width == 0 ||
      info.height == 0 || info.format != kBitmapFormatRgba8888) {
    return std::nullopt;
  }
  return info;
}

// Whether a bitmap is RGBA of this size, with rows that hold its pixels.
bool Fits(const AndroidBitmapInfo& info, Size size) {
  return info.format == kBitmapFormatRgba8888 && info.width == static_cast<uint32_t>(size.width) &&
         info.height == static_cast<uint32_t>(size.height) && info.width <= kMaxImageSide &&
         info.height <= kMaxImageSide && info.stride >= 4 * info.width && info.stride <= INT32_MAX;
}

// Runs use(rgba) on the locked pixels of a bitmap of the expected size, and gives the result of
// unlocking them. The pixels are taken with the size and stride that they were locked with, which
// may differ from what the bitmap said before.
int WithPixels(JNIEnv* env, jobject bitmap, Size size, auto use) {
  void* pixels = nullptr;
  AndroidBitmapInfo info;
  if (LockBitmapPixels(env, bitmap, &pixels, &info) != 0) return kBitmapFailure;
  const bool fits = Fits(info, size);
  if (fits) {
    use(GrayView{static_cast<uint8_t*>(pixels), 4 * size.width, size.height,
                 static_cast<ptrdiff_t>(info.stride)});
  }
  const int unlocked = AndroidBitmap_unlockPixels(env, bitmap);
  return fits ? unlocked : kBitmapFailure;
}

HeapPtr<EngineWrapper> CreateWrapper(ConstGrayView rgba) {
  Heap& heap = DefaultHeap();
  HeapPtr<EngineWrapper> wrapper = New<EngineWrapper>(heap);
  MIREL_LOG("wrapper : %p", static_cast<void*>(wrapper.get()));
  if (!wrapper) return nullptr;

  const Size bytes = {rgba.width / 2, rgba.height};
  wrapper->mPristine = GrayImage::Allocate(heap, bytes);
  wrapper->mWorking = GrayImage::Allocate(heap, bytes);
  if (!wrapper->mPristine || !wrapper->mWorking) return nullptr;
  ConvertRgbaToYuyv(rgba, wrapper->mPristine);
  wrapper->RestorePicture();
  wrapper->mImage = {
      FORMAT_YUYV, rgba.width / 4, rgba.height, {{bytes.width, wrapper->mWorking.data}}};

  wrapper->ZEL_ENGINE = BeautifyZelEngineCreate();
  return wrapper->ZEL_ENGINE != nullptr ? std::move(wrapper) : nullptr;
}

// The earlier face set stays unless a new one is found.
bool DetectFaces(EngineWrapper& wrapper) {
  EngineFace* faces = nullptr;
  int32_t count = 0;
  if (ZelDetectFaces(wrapper.ZEL_ENGINE, &wrapper.mImage, &faces, &count) != STATUS_OK)
    return false;
  ZelDestroyFaceSet(wrapper.ZEL_ENGINE, wrapper.mFaces, wrapper.mFacesCount);
  wrapper.mFaces = faces;
  wrapper.mFacesCount = count;
  return true;
}

}  // namespace

// A handle, or 0.
MIREL_NATIVE(jlong, nativeCreate)(JNIEnv* env, jobject, jobject bitmap, jint width, jint height) {
  const auto info = RgbaInfoOf(env, bitmap);
  if (!info) return 0;
  MIREL_LOG("bitmap's width : %d, height : %d", static_cast<int>(info->width),
            static_cast<int>(info->height));
  MIREL_LOG("input width : %d, height : %d", width, height);
  MIREL_TRACE("nativeCreate 1");

  HeapPtr<EngineWrapper> wrapper;
  WithPixels(env, bitmap, {width, height}, [&](GrayView rgba) { wrapper = CreateWrapper(rgba); });
  MIREL_TRACE("nativeCreate 2");
  return wrapper ? jni::Adopt(std::move(wrapper)) : 0;
}

// The number of faces; 0 also for a failure.
MIREL_NATIVE(jint, nativeDetectFaces)(JNIEnv*, jobject, jlong handle) {
  MIREL_TRACE("nativeDetectFaces 1");
  if (const jni::Lease wrapper = jni::LiveWrapper(handle)) {
    const auto [width, height] = SizeOf(wrapper->mImage);
    MIREL_LOG("wrapper->mWidth:%d, wrapper->mHeight:%d\n", width, height);
    if (width <= kMinDetectionSide || height <= kMinDetectionSide) {
      MIREL_TRACE("nativeDetectFaces 2");
      return 0;
    }
    MIREL_TRACE("nativeDetectFaces   1");
    const bool found = DetectFaces(*wrapper);
    wrapper->LogFaceSet();
    wrapper->LogSize();
    MIREL_TRACE("nativeDetectFaces   2");
    if (found) {
      MIREL_TRACE("nativeDetectFaces 3");
      MIREL_LOG("faces count : %d", wrapper->mFacesCount);
      return wrapper->mFacesCount;
    }
  }
  MIREL_TRACE("nativeDetectFaces 4");
  return 0;
}

// Corrects the working picture. 1, or 0 for a failure.
MIREL_NATIVE(jint, nativePreprocess)(JNIEnv* env, jobject, jlong handle, jobject javaConfig) {
  MIREL_TRACE("nativePreprocess 1");
  const jni::Lease wrapper = jni::LiveWrapper(handle);
  PreprocessConfig config;
  if (wrapper == nullptr || !jni::ReadPreprocessConfig(env, javaConfig, config)) {
    MIREL_TRACE("nativePreprocess 3");
    return 0;
  }
  const int32_t result = ZelPreprocess(wrapper->ZEL_ENGINE, &wrapper->mImage, wrapper->mFaces,
                                       wrapper->mFacesCount, &config);
  MIREL_TRACE("nativePreprocess 2");
  return result >= 0;
}

// Writes the working picture into the bitmap. 0, also when there is no handle and so nothing to
// write; negative, with the pixels untouched, for a bitmap that does not match or cannot be locked.
MIREL_NATIVE(jint, nativeUpdateBitmap)(JNIEnv* env, jobject, jlong handle, jobject bitmap) {
  const auto info = RgbaInfoOf(env, bitmap);
  if (!info) return kBitmapFailure;
  const jni::Lease wrapper = jni::LiveWrapper(handle);
  if (wrapper == nullptr) return 0;
  return WithPixels(env, bitmap, SizeOf(wrapper->mImage),
                    [&](GrayView rgba) { ConvertYuyvToRgba(wrapper->mWorking, rgba); });
}

// Destroys the engine, its face set and the wrapper; the handle is dead from then on.
MIREL_NATIVE(void, nativeDestroy)(JNIEnv*, jobject, jlong handle) { jni::Withdraw(handle); }

}  // namespace mirel
