// Writes the seed corpus of each target into <folder>/<target>/: made-up pictures with a cartoon
// face, the blobs that an engine exports for them, and the built-in templates.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fuzz/detector_input.h"
#include "fuzz/engine_image.h"
#include "fuzz/fuzz_heap.h"
#include "fuzz/image_input.h"
#include "image/resource_table.h"
#include "mirel/engine.h"

namespace mirel::fuzz {
namespace {

bool Write(const std::string& path, std::span<const uint8_t> bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Where the cartoon of EngineImageInput has its eyes and mouth.
EngineFace CartoonFace(int width, int height) {
  const int side = std::min(width, height) * 2 / 3;
  const int x = width / 2;
  const int y = height / 2;
  return {.id = 1,
          .rect = {x - side / 2, y - side / 2, side, side},
          .leftEye = {x - side / 5, y - side / 10},
          .rightEye = {x + side / 5, y - side / 10},
          .mouth = {x, y + side * 3 / 10}};
}

EngineConfiguration MiddleLevels() {
  EngineConfiguration c = {};
  for (int32_t* level :
       {&c.skinSmoothingLevel, &c.eyesEnhancementLevel, &c.teethWhiteningLevel, &c.skinToningLevel,
        &c.eyesEnlargementLevel, &c.deflashLevel, &c.faceSlimmingLevel, &c.catchlightLevel,
        &c.blushLevel, &c.mascaraLevel, &c.eyeshadowLevel, &c.lipstickLevel, &c.eyelinerLevel,
        &c.liplinerLevel, &c.lipsharpeningLevel, &c.eyeCirclesLevel, &c.blemishLevel}) {
    *level = 128;
  }
  for (int32_t* type :
       {&c.skinSmoothingMode, &c.skinSmoothingType, &c.skinToningMode, &c.skinToningType,
        &c.catchlightType, &c.mascaraTopType, &c.mascaraBottomType, &c.eyeshadowType,
        &c.eyelinerType, &c.lipsharpeningType}) {
    *type = 1;
  }
  c.lipstickColor = {180, 40, 60};
  return c;
}

// Steps of the image target, as it numbers them.
enum Step : uint8_t {
  kAnalyze,
  kEditPoints,
  kProcess,
  kRecommend,
  kPreprocess,
  kGrades,
  kRoundTrip
};

std::vector<uint8_t> ImageSeed(int formatIndex, int width, int height) {
  SeedWriter seed;
  PutEngineImage(seed, formatIndex, width, height);
  seed.PutBool(false);  // orientation
  seed.PutBool(false);  // detection
  seed.PutInRange(0, kMaxFuzzedFaces, 1);
  PutFace(seed, CartoonFace(width, height), width, height);
  seed.Put<uint8_t>(kAnalyze);
  seed.Put<uint8_t>(kEditPoints);
  seed.PutInRange(0, 8, 1);
  seed.PutInRange(0, 0, 0);
  seed.PutInRange(0, FACE_POINT_COUNT - 1, 32);
  seed.PutCoordinate(width, width / 2);
  seed.PutCoordinate(height, height * 3 / 4);
  seed.Put<uint8_t>(kProcess);
  PutConfiguration(seed, MiddleLevels());
  for (const Step step : {kRecommend, kPreprocess}) seed.Put<uint8_t>(step);
  seed.PutValue(0, 255, 200);
  seed.PutValue(0, 255, 200);
  for (const Step step : {kGrades, kRoundTrip}) seed.Put<uint8_t>(step);
  return seed.bytes();
}

// Gives the first record every stage that an analysis which found everything would, so that the
// seed reaches each of their readers: mouth paths, irises, catchlights, slimming, cheeks.
void CompleteRecord(Engine* engine, int faceWidth) {
  Beautifier& beautifier = *static_cast<EngineObject*>(engine)->beautifier;
  if (beautifier.faceRecords.size() == 0) return;
  FaceCacheRecord& r = beautifier.faceRecords[0];
  constexpr int kPatchWidth = 24;
  int row = 10;
  for (HeapArray<int32_t>* path : {&r.mouthUpperPath, &r.mouthLowerPath, &r.mouthGapPath}) {
    *path = HeapArray<int32_t>::Allocate(*beautifier.heap, kPatchWidth);
    for (int32_t& entry : *path) entry = row;
    row += 3;
  }
  r.mouthFirstColumn = 2;
  r.mouthLastColumn = kPatchWidth - 3;
  r.mouthPatchWidth = kPatchWidth;
  r.mouthFaceWidth = faceWidth;
  r.mouthFound = true;
  const IrisResult iris = {.eyeRegion = {10, 20, 16, 10},
                           .irisLocated = true,
                           .irisCenter = {8, 5},
                           .irisRadius = 4,
                           .irisTopEdge = 1,
                           .irisBottomEdge = 9};
  r.firstIris = r.secondIris = r.firstCatchlightIris = r.secondCatchlightIris = iris;
  r.secondIris.eyeRegion.x = r.secondCatchlightIris.eyeRegion.x = faceWidth - 26;
  r.irisFaceWidth = r.catchlightFaceWidth = r.blushFaceWidth = faceWidth;
  r.mascaraFaceWidth = r.eyeshadowFaceWidth = r.lipstickFaceWidth = faceWidth;
  r.irisFound = r.catchlightAnalysed = r.catchlightAccepted = true;
  r.firstSpot = r.secondSpot = {9, 4};
  r.jawLeftOffset = r.jawRightOffset = faceWidth * 2 / 5;
  r.slimFaceSize = {faceWidth, faceWidth};
  r.slimCenter = {faceWidth / 2, faceWidth / 2};
  r.slimCorners = {{{0, 0}, {faceWidth, 0}, {faceWidth, faceWidth}, {0, faceWidth}}};
  r.slimmingValid = r.slimmingComputed = true;
  r.blushDone = r.mascaraDone = r.eyeshadowDone = r.lipstickDone = true;
  r.firstCheek = {8, 40, 16, 12};
  r.secondCheek = {faceWidth - 24, 40, 16, 12};
  r.faceMask = (1u << FEATURE_COUNT) - 1;
}

// The blob that an engine exports after analysing the cartoon, without its digest, behind what
// the state target reads first.
enum class Analysis { kNone, kCartoon, kComplete };

std::vector<uint8_t> StateSeed(int width, int height, Analysis analysis) {
  SeedWriter seed;
  seed.Put<uint8_t>(0);
  seed.Put<uint16_t>(width);
  PutConfiguration(seed, MiddleLevels());
  constexpr int kNv21 = 8;
  PutEngineImage(seed, kNv21, width, height);

  FuzzInput input(seed.bytes());
  input.Take<uint8_t>();
  input.Take<uint16_t>();
  TakeConfiguration(input);
  EngineImageInput image(input);

  FuzzHeap heap;
  Engine* engine = nullptr;
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) return {};
  auto* face = static_cast<EngineFace*>(heap.ops->alloc(&heap, sizeof(EngineFace)));
  if (face == nullptr) {
    ZelDestroy(engine);
    return {};
  }
  *face = CartoonFace(width, height);
  if (analysis != Analysis::kNone) ZelAnalyzeFaces(engine, image.record(), face, 1);
  if (analysis == Analysis::kComplete) CompleteRecord(engine, face->rect.width);
  uint32_t size = 0;
  engine->ops->exportState(engine, width, face, 1, nullptr, &size);
  std::vector<uint8_t> blob(size);
  engine->ops->exportState(engine, width, face, 1, blob.data(), &size);
  ZelDestroyFaceSet(engine, face, 1);
  ZelDestroy(engine);
  blob.resize(blob.size() - 16);
  seed.PutBytes(blob);
  return seed.bytes();
}

// Operations of the detector target, as it numbers them.
enum Operation : uint8_t { kDetect, kDetectEx = 2, kSetParameters, kDropFaces };

std::vector<uint8_t> DetectorSeed(uint32_t flags, uint32_t format, int frames) {
  SeedWriter seed;
  FaceDetectorParams params = {.size = sizeof(FaceDetectorParams), .flags = flags};
  PutParams(seed, params);
  seed.PutBool(true);
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  for (int i = 0; i < frames; ++i) {
    seed.Put<uint8_t>(i % 2 == 0 ? kDetect : kDetectEx);
    PutFrame(seed, format, kWidth + i % 2, kHeight, 70 + 3 * i, 60, 80);
    seed.PutInRange(0, 40, 0);
    if (i % 2 == 1) {
      seed.Put<uint16_t>(33 * i);
      seed.Put<uint8_t>(33);
      seed.Put<uint8_t>(0);
      seed.PutBool(true);
    }
  }
  seed.Put<uint8_t>(kSetParameters);
  PutParams(seed, params);
  seed.PutBool(true);
  seed.Put<uint8_t>(kDropFaces);
  return seed.bytes();
}

}  // namespace
}  // namespace mirel::fuzz

int main(int argc, char** argv) {
  using namespace mirel::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Seed> seeds;
  // NV21, YUYV, YUV420P, grey, RGB24 and YUV444P, of even and odd sizes.
  for (const int format : {8, 2, 9, 10, 11, 1}) {
    seeds.push_back({"image/even-" + std::to_string(format), ImageSeed(format, 96, 80)});
    seeds.push_back({"image/odd-" + std::to_string(format), ImageSeed(format, 97, 65)});
  }
  seeds.push_back({"state/unanalysed", StateSeed(128, 112, Analysis::kNone)});
  seeds.push_back({"state/analysed", StateSeed(128, 112, Analysis::kCartoon)});
  seeds.push_back({"state/complete", StateSeed(128, 112, Analysis::kComplete)});
  seeds.push_back({"detector/still", DetectorSeed(DETECTOR_FLAG_EYES, DETECTOR_FORMAT_GRAY8, 2)});
  seeds.push_back({"detector/video",
                   DetectorSeed(DETECTOR_FLAG_VIDEO | DETECTOR_FLAG_EYES | DETECTOR_FLAG_CONFIRMED,
                                DETECTOR_FORMAT_NV12_CONTIGUOUS, 6)});
  seeds.push_back({"detector/colour", DetectorSeed(DETECTOR_FLAG_VIDEO | DETECTOR_FLAG_COLOUR,
                                                   DETECTOR_FORMAT_NV21, 4)});
  for (size_t i = 0; i < mirel::kResourceTable.size(); ++i) {
    const auto& record = mirel::kResourceTable[i];
    seeds.push_back({"template/built-in-" + std::to_string(i), {record.begin(), record.end()}});
  }
  for (const Seed& seed : seeds) {
    if (!Write(folder + "/" + seed.name, seed.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name.c_str());
      return 1;
    }
  }
  return 0;
}
