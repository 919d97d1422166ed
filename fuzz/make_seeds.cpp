// Writes the seed corpus of each target into <folder>/<target>/: made-up pictures with a cartoon
// face, the blobs that an engine exports for them, the built-in templates, and for the photo
// target shrunk copies of the labelled studio photographs, which stay in the build folder.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fuzz/beautifier_input.h"
#include "fuzz/detector_input.h"
#include "fuzz/engine_image.h"
#include "fuzz/engine_run.h"
#include "fuzz/fuzz_heap.h"
#include "fuzz/image_input.h"
#include "fuzz/photo_input.h"
#include "image/resource_table.h"
#include "mirel/beautifier.h"
#include "mirel/engine.h"
#include "support/portrait.h"

namespace mirel::fuzz {
namespace {

bool Write(const std::string& path, std::span<const uint8_t> bytes) {
  // Creates the file but no folders, so the folder of each target must exist already.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed first, so that it is closed after a short write too and a failure to flush
  // the last bytes counts as a failed write.
  return std::fclose(file) == 0 && written;
}

// Where the cartoon of EngineImageInput has its eyes and mouth.
EngineFace CartoonFace(int width, int height) {
  // For 96 x 80 the side is 53 and the centre (48, 40), which gives a box at (22, 14), eyes at
  // (38, 35) and (58, 35) and the mouth at (48, 55).
  const int side = std::min(width, height) * 2 / 3;
  const int x = width / 2;
  const int y = height / 2;
  return {.id = 1,
          .rect = {x - side / 2, y - side / 2, side, side},
          .leftEye = {x - side / 5, y - side / 10},
          .rightEye = {x + side / 5, y - side / 10},
          .mouth = {x, y + side * 3 / 10}};
}

// Puts the parts in the order in which the image target reads them: the picture, the choices of
// EngineRun::Run and TakeFaces, the face, then the steps. Detection is declined, so the run gets
// its face whether or not a detector would find the cartoon.
std::vector<uint8_t> ImageSeed(int formatIndex, int width, int height) {
  SeedWriter seed;
  PutEngineImage(seed, formatIndex, width, height);
  seed.PutBool(false);  // orientation
  seed.PutBool(false);  // detection
  seed.PutInRange(0, kMaxFuzzedFaces, 1);
  PutFace(seed, CartoonFace(width, height), width, height);
  PutEngineSteps(seed, width, height);
  return seed.bytes();
}

// Every block of its own size at a middle level, every type and mode 1.
BeautifierParams FullParams(uint32_t size) {
  // The blocks below are filled whatever size says. BeautifierSeed passes the full size first and
  // 92 for its shorter record.
  BeautifierParams p = {.size = size, .flags = PARAMS_SMALL_FACES, .smoothingVariant = 3};
  const auto present = [](auto&... blocks) {
    ((blocks.size = sizeof(blocks), blocks.level = 128), ...);
  };
  present(p.skinSmoothing, p.skinToning, p.teethWhitening, p.eyesEnhancement, p.eyesEnlargement,
          p.deflash, p.faceSlimming, p.catchlight, p.blush, p.mascara, p.eyeshadow, p.lipstick,
          p.eyeliner, p.lipliner, p.lipSharpening, p.eyeCircles, p.blemish);
  p.skinSmoothing.type = p.skinSmoothing.mode = p.skinToning.type = p.skinToning.mode = 1;
  p.catchlight.type = 1;
  p.mascara.topType = p.mascara.bottomType = p.eyeshadow.type = p.eyeliner.type = 1;
  p.lipSharpening.type = 1;
  p.skinToning.foundation = {254, 140, 107};
  p.blush.color = {254, 107, 140};
  p.lipstick.color = p.lipliner.color = {180, 40, 60};
  p.eyeshadow.colors[0] = {90, 60, 120};
  return p;
}

constexpr int kSeedPoints = 68;

// The cartoon's face as the beautifier takes it: eye boxes as the engine makes them, and the
// points and classes that the engine's analysis gives it.
struct CartoonLandmarks {
  // Its points member refers to the buffer of the vector below. Moving the struct keeps that
  // buffer, but a copy would still point into the original's, so copies must not outlive it.
  BeautifierFace face;
  std::vector<Point> points;
};

CartoonLandmarks AnalysedCartoon(int width, int height) {
  CartoonLandmarks cartoon = {{.size = sizeof(BeautifierFace), .id = 1}, {}};
  const EngineFace given = CartoonFace(width, height);
  cartoon.face.rect = given.rect;
  // Half the distance between the eyes. For 96 x 80 the eyes are 20 apart, so each box is 10 wide
  // and the first starts at (33, 30).
  const int side = (given.rightEye.x - given.leftEye.x) / 2;
  cartoon.face.firstEyeBox = {given.leftEye.x - side / 2, given.leftEye.y - side / 2, side, side};
  cartoon.face.secondEyeBox = {given.rightEye.x - side / 2, given.rightEye.y - side / 2, side,
                               side};

  SeedWriter seed;
  constexpr int kNv21 = 8;
  PutEngineImage(seed, kNv21, width, height);
  // The picture is written as a seed and read straight back, which gives the engine the same image
  // record that a target would build from those bytes.
  FuzzInput input(seed.bytes());
  EngineImageInput image(input);
  FuzzHeap heap;
  Engine* engine = nullptr;
  // Without an engine the cartoon goes back with its boxes but no points.
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) return cartoon;
  // Taken from the engine's own heap because ZelDestroyFaceSet gives it back there. FuzzHeap
  // aborts when a block is still live at its end.
  auto* face = static_cast<EngineFace*>(heap.ops->alloc(&heap, sizeof(EngineFace)));
  if (face != nullptr) {
    *face = given;
    if (ZelAnalyzeFaces(engine, image.record(), face, 1) == STATUS_OK &&
        face->internalPoints != nullptr) {
      // Copied out because the face set is destroyed below. The analysis must have left at least
      // kSeedPoints entries.
      cartoon.points.assign(face->internalPoints, face->internalPoints + kSeedPoints);
      // The entry just past the points is no position: its x holds the age class and its y the
      // gender class.
      cartoon.face.ageClass = face->internalPoints[face->pointCount].x;
      cartoon.face.genderClass = face->internalPoints[face->pointCount].y;
    }
    ZelDestroyFaceSet(engine, face, 1);
  }
  ZelDestroy(engine);
  // Fills up to 68 points when the analysis gave none, so the seed has the same shape either way.
  // The pointer is taken afterwards, since resizing may move the buffer.
  cartoon.points.resize(kSeedPoints);
  cartoon.face.points = cartoon.points.data();
  cartoon.face.pointCount = kSeedPoints;
  return cartoon;
}

// Each operation once, processing with a report and again after a shorter record. With a work
// image of half the size, the face is given in its coordinates.
std::vector<uint8_t> BeautifierSeed(int formatIndex, int width, int height, bool withWork) {
  SeedWriter seed;
  PutEngineImage(seed, formatIndex, width, height);
  PutBeautifierParams(seed, FullParams(sizeof(BeautifierParams)));
  seed.PutBool(true);
  seed.PutBool(withWork);
  // The face must match the picture that it is given for: with a work image, 96 x 80 becomes 48 x
  // 40 for both the image and the cartoon's landmarks.
  const int faceWidth = withWork ? width / 2 : width;
  const int faceHeight = withWork ? height / 2 : height;
  if (withWork) PutEngineImage(seed, formatIndex, faceWidth, faceHeight);
  seed.PutInRange(0, kMaxBeautifierFaces, 1);
  // The temporary lives until the end of this statement, so its points are still there while the
  // face is written.
  PutBeautifierFace(seed, AnalysedCartoon(faceWidth, faceHeight).face, faceWidth, faceHeight);

  seed.Put<uint8_t>(kBeautifierAnalyze);
  seed.PutBool(true);
  seed.Put<uint8_t>(kBeautifierFaceResult);
  seed.PutValue(0, kMaxBeautifierFaces + 1, 1);
  seed.Put<uint8_t>(kBeautifierProcess);
  seed.PutBool(true);
  seed.PutInRange(0, 40, 0);
  seed.Put<uint32_t>(FEATURE_LIPSTICK);
  seed.PutValue(-100, 100, STATUS_ANY_NOT_APPLIED);
  seed.Put<uint8_t>(kBeautifierRecommend);
  seed.PutBool(true);
  seed.Put<uint8_t>(kBeautifierPreprocess);
  seed.PutValue(0, 255, 200);
  seed.PutValue(0, 255, 200);
  seed.Put<uint8_t>(kBeautifierGrades);
  seed.Put<uint8_t>(kBeautifierSetParameters);
  PutBeautifierParams(seed, FullParams(92));
  seed.PutBool(true);
  seed.Put<uint8_t>(kBeautifierProcess);
  seed.PutBool(false);
  seed.PutInRange(0, 40, 0);
  return seed.bytes();
}

// One photograph of each person in studio/, neutral and smiling in turn, light to dark skin.
constexpr const char* kStudioPhotographs[] = {"001-neutral", "004-smiling", "005-neutral",
                                              "006-smiling", "008-neutral", "025-smiling",
                                              "030-neutral", "042-smiling"};
// Length of the longer side of a photograph after scaling.
constexpr int kPhotoSide = 240;

support::Picture ShrunkStudioPhotograph(const char* name) {
  const support::LabelledPicture studio = support::LoadStudio(name);
  const int side = std::max(studio.picture.width, studio.picture.height);
  // The cast keeps the division from being one of integers, which would give 0 for larger
  // photographs. A picture of 1200 x 800 gets the factor 0.2 and becomes 240 x 160.
  return studio.Transformed(static_cast<double>(kPhotoSide) / side).picture;
}

// Only for the line that PhotoSeeds prints: the count does not change which seeds are made.
int FacesFound(const support::Picture& picture) {
  support::Frame frame(picture);
  FuzzHeap heap;
  Engine* engine = nullptr;
  if (ZelEngineCreate2(&heap, &engine) != STATUS_OK) return 0;
  EngineFace* faces = nullptr;
  int32_t count = 0;
  // A failed detection counts as no faces, whatever the call left in count.
  if (ZelDetectFaces(engine, frame.image(), &faces, &count) != STATUS_OK) count = 0;
  ZelDestroyFaceSet(engine, faces, count);
  ZelDestroy(engine);
  return count;
}

// Each format once, the photographs in turn, with rows padded by 0, 7 or 14 bytes, and each
// engine step once on the faces that detection finds.
std::vector<std::vector<uint8_t>> PhotoSeeds() {
  std::vector<support::Picture> photographs;
  for (const char* name : kStudioPhotographs) {
    photographs.push_back(ShrunkStudioPhotograph(name));
    std::printf("photo seed %s: %d x %d, %d faces found\n", name, photographs.back().width,
                photographs.back().height, FacesFound(photographs.back()));
  }
  std::vector<std::vector<uint8_t>> seeds;
  for (int format = 0; format < std::ssize(kEngineFormats); ++format) {
    // The photographs repeat once the formats outnumber them: with eight, format 8 takes the first
    // again.
    const support::Picture& picture = photographs[format % photographs.size()];
    SeedWriter steering;
    // With FaceSource::kDetection the run reads just these two choices before its steps, with no
    // choice of source and no number of faces as in ImageSeed. The steps are reached only if
    // detection finds a face.
    steering.PutBool(false);  // orientation
    steering.PutBool(false);  // no correction of the first face
    PutEngineSteps(steering, picture.width, picture.height);
    SeedWriter seed;
    PutPhoto(seed, format, format % 3 * 7, picture, steering.bytes());
    seeds.push_back(seed.bytes());
  }
  return seeds;
}

// Gives the first record every stage that an analysis which found everything would, so that the
// seed reaches each of their readers: mouth paths, irises, catchlights, slimming, cheeks.
void CompleteRecord(Engine* engine, int faceWidth) {
  // Reaches past the public interface into the engine's own object, so it must change along with
  // FaceCacheRecord.
  Beautifier& beautifier = *static_cast<EngineObject*>(engine)->beautifier;
  // Without a record from the analysis there is nothing to complete, and the state is exported as
  // it is.
  if (beautifier.faceRecords.size() == 0) return;
  FaceCacheRecord& r = beautifier.faceRecords[0];
  constexpr int kPatchWidth = 24;
  int row = 10;
  for (HeapArray<int32_t>* path : {&r.mouthUpperPath, &r.mouthLowerPath, &r.mouthGapPath}) {
    *path = HeapArray<int32_t>::Allocate(*beautifier.heap, kPatchWidth);
    // Each path is a flat line with one row per column: 10 for the upper, 13 for the lower and 16
    // for the gap.
    for (int32_t& entry : *path) entry = row;
    row += 3;
  }
  // Columns 2 to 21, inside the 24 entries of each path.
  r.mouthFirstColumn = 2;
  r.mouthLastColumn = kPatchWidth - 3;
  r.mouthPatchWidth = kPatchWidth;
  r.mouthFaceWidth = faceWidth;
  r.mouthFound = true;
  // The numbers agree with each other: the centre is the middle of a region of 16 x 10, and the
  // edges 1 and 9 are its row 5 less and plus the radius 4.
  const IrisResult iris = {.eyeRegion = {10, 20, 16, 10},
                           .irisLocated = true,
                           .irisCenter = {8, 5},
                           .irisRadius = 4,
                           .irisTopEdge = 1,
                           .irisBottomEdge = 9};
  r.firstIris = r.secondIris = r.firstCatchlightIris = r.secondCatchlightIris = iris;
  // Mirrors the second eye. The first region spans 10 to 26 from the left, so for a face 74 wide
  // the second spans 48 to 64, ending 10 from the right.
  r.secondIris.eyeRegion.x = r.secondCatchlightIris.eyeRegion.x = faceWidth - 26;
  r.irisFaceWidth = r.catchlightFaceWidth = r.blushFaceWidth = faceWidth;
  r.mascaraFaceWidth = r.eyeshadowFaceWidth = r.lipstickFaceWidth = faceWidth;
  r.irisFound = r.catchlightAnalysed = r.catchlightAccepted = true;
  r.firstSpot = r.secondSpot = {9, 4};
  r.jawLeftOffset = r.jawRightOffset = faceWidth * 2 / 5;
  // A square, as the box of CartoonFace is. For a width of 74 the centre is (37, 37) and the
  // corners lie at 0 and 74.
  r.slimFaceSize = {faceWidth, faceWidth};
  r.slimCenter = {faceWidth / 2, faceWidth / 2};
  r.slimCorners = {{{0, 0}, {faceWidth, 0}, {faceWidth, faceWidth}, {0, faceWidth}}};
  r.slimmingValid = r.slimmingComputed = true;
  r.blushDone = r.mascaraDone = r.eyeshadowDone = r.lipstickDone = true;
  // The cheeks mirror each other too: both are 16 wide and 8 away from their side of the face.
  r.firstCheek = {8, 40, 16, 12};
  r.secondCheek = {faceWidth - 24, 40, 16, 12};
  // Sets the lowest FEATURE_COUNT bits, one for each feature. The shift needs FEATURE_COUNT to be
  // below 32.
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
  // Steps over the byte, the width and the configuration written above, in that order. Without
  // these reads the picture would be decoded from the wrong bytes.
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
  // Runs after the analysis because it only fills in a record that is already there, and with the
  // width of the box because the record's stages store the face width that they belong to.
  if (analysis == Analysis::kComplete) CompleteRecord(engine, face->rect.width);
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size, the second fills the blob. The engine
  // and the face must stay unchanged between the two.
  engine->ops->exportState(engine, width, face, 1, nullptr, &size);
  std::vector<uint8_t> blob(size);
  engine->ops->exportState(engine, width, face, 1, blob.data(), &size);
  ZelDestroyFaceSet(engine, face, 1);
  ZelDestroy(engine);
  // The digest is the last 16 bytes of the blob.
  blob.resize(blob.size() - 16);
  // Growing the seed may move its bytes, which leaves the span inside input stale, so nothing may
  // be read from input after this.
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
    // The two ways of detecting take turns, so two frames are enough to have both.
    seed.Put<uint8_t>(i % 2 == 0 ? kDetect : kDetectEx);
    // The width switches between 160 and 161, and the offset grows by 3 with each frame: 70, 73,
    // 76.
    PutFrame(seed, format, kWidth + i % 2, kHeight, 70 + 3 * i, 60, 80);
    seed.PutInRange(0, 40, 0);
    // Only kDetectEx is followed by these extra values. For frame 3 the first of them is 99.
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
  // Checked before anything is made, so a missing set of photographs leaves the folder untouched.
  if (!mirel::support::HaveFaces()) {
    std::fprintf(stderr, "The labelled photographs, which the photo seeds need, are missing.\n");
    return 1;
  }
  // Names are paths below the folder, the target first. The seeds are gathered in memory and
  // written in one go at the end.
  std::vector<Seed> seeds;
  // NV21, YUYV, YUV420P, grey, RGB24 and YUV444P, of even and odd sizes.
  for (const int format : {8, 2, 9, 10, 11, 1}) {
    // The even size is 96 x 80. The odd one, 97 x 65, is odd in both directions, so halved sizes
    // have to be rounded.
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
  // The seven formats that the beautifier takes, one with a work image.
  for (const int format : {2, 3, 6, 9, 7, 8, 1}) {
    // Only format 8 gets a work image here.
    seeds.push_back(
        {"beautifier/even-" + std::to_string(format), BeautifierSeed(format, 96, 80, format == 8)});
  }
  seeds.push_back({"beautifier/odd-9", BeautifierSeed(9, 97, 65, false)});
  const auto photos = PhotoSeeds();
  for (size_t i = 0; i < photos.size(); ++i)
    seeds.push_back({"photo/format-" + std::to_string(i), photos[i]});
  for (size_t i = 0; i < mirel::kResourceTable.size(); ++i) {
    const auto& record = mirel::kResourceTable[i];
    seeds.push_back({"template/built-in-" + std::to_string(i), {record.begin(), record.end()}});
  }
  for (const Seed& seed : seeds) {
    // Stops at the first failure and leaves the files that were already written. An empty seed, as
    // StateSeed returns when it gets no engine, is still written as an empty file.
    if (!Write(folder + "/" + seed.name, seed.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name.c_str());
      return 1;
    }
  }
  return 0;
}
