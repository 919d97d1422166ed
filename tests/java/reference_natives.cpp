// The gallery's sequence through the C interface, with the conversions written out from the
// exported colour tables: what the bridge must match. It uses the public headers alone.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mirel/colour_tables.h"
#include "mirel/engine.h"

namespace {

// Black gives 16 and white 65 + 128 + 24 + 16 = 233, so the sum fits in a byte without clamping.
uint8_t Luma(const uint8_t* rgba) {
  return static_cast<uint8_t>(gRGB2Y_RTable[rgba[0]] + gRGB2Y_GTable[rgba[1]] +
                              gRGB2Y_BTable[rgba[2]] + 16);
}

int UTerm(const uint8_t* rgba) {
  return gRGB2U_RTable[rgba[0]] + gRGB2U_GTable[rgba[1]] + gRGB2U_BTable[rgba[2]];
}

int VTerm(const uint8_t* rgba) {
  return gRGB2V_RTable[rgba[0]] + gRGB2V_GTable[rgba[1]] + gRGB2V_BTable[rgba[2]];
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Pairs of pixels in reading order; the width is even.
std::vector<uint8_t> ToYuyv(const uint8_t* rgba, int pixels) {
  std::vector<uint8_t> yuyv(2 * static_cast<size_t>(pixels));
  for (int pair = 0; pair < pixels / 2; ++pair) {
    const uint8_t* left = rgba + 8 * pair;
    const uint8_t* right = left + 4;
    uint8_t* out = &yuyv[4 * pair];
    out[0] = Luma(left);
    // The chroma terms are signed; 256 adds the offset of 128 for both pixels before the halving.
    // Two grey pixels with terms of 0 give 128.
    out[1] = static_cast<uint8_t>((UTerm(left) + UTerm(right) + 256) >> 1);
    out[2] = Luma(right);
    out[3] = static_cast<uint8_t>((VTerm(left) + VTerm(right) + 256) >> 1);
  }
  return yuyv;
}

// The fourth byte of each pixel is skipped, so the caller's alpha stays as it was.
void ToRgba(const std::vector<uint8_t>& yuyv, uint8_t* rgba) {
  for (size_t group = 0; group < yuyv.size() / 4; ++group) {
    const uint8_t* in = &yuyv[4 * group];
    const int u = in[1];
    const int v = in[3];
    // Both pixels of a group use the same U and V, and `rgba` moves on 8 bytes a group.
    for (const int y : {in[0], in[2]}) {
      rgba[0] = Clamp(gYUV2RGB_YTable[y] + gYUV2R_VTable[v]);
      rgba[1] = Clamp(gYUV2RGB_YTable[y] - gYUV2G_VTable[v] - gYUV2G_UTable[u]);
      rgba[2] = Clamp(gYUV2RGB_YTable[y] + gYUV2B_UTable[u]);
      rgba += 4;
    }
  }
}

int32_t Beautify(uint8_t* rgba, int width, int height) {
  std::vector<uint8_t> yuyv = ToYuyv(rgba, width * height);
  EngineImage image = {FORMAT_YUYV, width, height, {{2 * width, yuyv.data()}}};
  Engine* engine = nullptr;
  int32_t status = ZelEngineCreate(&engine);
  // This early return leaves the caller's pixels untouched, since nothing has been written back
  // yet.
  if (status != STATUS_OK) return status;
  EngineFace* faces = nullptr;
  int32_t count = 0;
  status = ZelDetectFaces(engine, &image, &faces, &count);
  if (status == STATUS_OK) {
    // Its status is dropped: the sequence goes on to the recommendation even when the analysis
    // fails.
    ZelAnalyzeFaces(engine, &image, faces, count);
    EngineConfiguration configuration = {};
    // Only the first face is recommended for and processed, while the whole set is released below
    // and its full count returned.
    status = ZelGetRecommendedConfigurations(engine, &image, faces, 1, &configuration);
    if (status >= 0) status = ZelProcess(engine, &image, faces, 1, &configuration);
    ZelDestroyFaceSet(engine, faces, count);
  }
  ZelDestroy(engine);
  // Runs after a failed detection or processing too, so the pixels still go through YUYV and back:
  // white 255 returns as 252.
  ToRgba(yuyv, rgba);
  // One number carries both results: a negative status is a failure, and anything else is the
  // count of faces found.
  return status >= 0 ? count : status;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_mirel_bridge_Reference_beautify(JNIEnv* env, jclass,
                                                                       jobject rgba, jint width,
                                                                       jint height) {
  // JNI gives null for a buffer that is not direct. Otherwise this is the buffer's own memory, so
  // Java sees the result without a copy.
  auto* pixels = static_cast<uint8_t*>(env->GetDirectBufferAddress(rgba));
  return pixels != nullptr ? Beautify(pixels, width, height) : STATUS_BAD_ARGUMENT;
}
