// Face analysis: the landmarks on a reduced grey copy, the age and gender classes, then the
// beautifier's analysis, which adds the lip curves and says which features apply to each face.
#include <algorithm>
#include <memory>

#include "beautifier/operations.h"
#include "engine/analysis_copy.h"
#include "engine/faces.h"
#include "engine/requests.h"
#include "landmarks/landmarks.h"

namespace mirel {
namespace {

using landmarks::LandmarkDetector;
using landmarks::LandmarkFaceRecord;

constexpr int kLandmarkSide = 1280;

// What the landmark library may answer besides its errors and kOk.
constexpr Status kLandmarksFailed = FromCode(-101);
constexpr Status kPartlyFitted = FromCode(101);

using DetectorPtr = std::unique_ptr<LandmarkDetector, landmarks::LandmarkDetectorDeleter>;

// A face with valid eyes gets both arrays and the full point count. Classes that a recommendation
// stored after no points move to where a full array keeps them.
Status ProvidePointArrays(Heap& heap, std::span<EngineFace> faces, Size image) {
  for (EngineFace& face : faces) {
    if (!HasValidEyes(face, image)) continue;
    MIREL_TRY(AllocatePointArrays(heap, face));
    if (face.pointCount != FACE_POINT_COUNT) {
      const Point classes = std::exchange(ClassesOf(face), {});
      face.pointCount = FACE_POINT_COUNT;
      ClassesOf(face) = classes;
    }
  }
  return Status::kOk;
}

LandmarkFaceRecord ToLandmarkFace(const EngineFace& face, ScaleFactors toCopy) {
  return {.box = ScaleRectQ10(face.rect, toCopy),
          .firstEye = ScalePointQ10(face.leftEye, toCopy),
          .secondEye = ScalePointQ10(face.rightEye, toCopy),
          .id = face.id,
          .mouth = ScalePointQ10(face.mouth, toCopy),
          .hint1 = face.view};
}

// Points 0..n-1 of each face with valid eyes, in the image. A face that the library could not fit
// keeps what it had.
Status TakeLandmarks(const LandmarkDetector& detector, std::span<EngineFace> faces, Size image,
                     ScaleFactors toImage) {
  for (int i = 0; i < std::ssize(faces); ++i) {
    EngineFace& face = faces[i];
    if (!HasValidEyes(face, image)) continue;
    const Point* points = nullptr;
    uint32_t count = 0;
    const Status status = detector.ops->getLandmarks(&detector, i, &points, &count);
    if (status == landmarks::kUnreliableFace || status == kPartlyFitted) continue;
    MIREL_TRY(status);
    const int taken = static_cast<int>(std::min<uint32_t>(count, FACE_POINT_COUNT));
    std::transform(points, points + taken, face.internalPoints,
                   [&](Point point) { return ScalePointQ10(point, toImage); });
  }
  return Status::kOk;
}

Status PlaceLandmarks(EngineObject& engine, const EngineImage& image, std::span<EngineFace> faces) {
  Heap& heap = *engine.heap;
  GrayImage gray;
  MIREL_TRY(MakeGrayCopy(heap, image, kLandmarkSide, gray));
  const CopyScale scale(SizeOf(image), gray.size());

  constexpr landmarks::LandmarkCreateParams kFullLevel;
  LandmarkDetector* created = nullptr;
  MIREL_TRY(landmarks::GetLandmarkEntryTable().createDetector(&heap, &kFullLevel, &created));
  const DetectorPtr detector(created);
  for (const EngineFace& face : faces) {
    const LandmarkFaceRecord record = ToLandmarkFace(face, scale.toCopy);
    MIREL_TRY(detector->ops->addFace(detector.get(), &record));
  }
  const EngineImage grayImage = AsImage(gray);
  MIREL_TRY(detector->ops->detectLandmarks(detector.get(), &grayImage));
  return TakeLandmarks(*detector, faces, SizeOf(image), scale.toImage);
}

Status AnalyzeWithBeautifier(EngineObject& engine, EngineImage& image,
                             std::span<EngineFace> faces) {
  auto built = BuildBeautifierFaces(*engine.heap, faces, SizeOf(image));
  if (!built) return Status::kOutOfMemory;
  const Status status = BeautifierAnalyzeFaces(*engine.beautifier, &image, built.data(),
                                               built.size(), /*faceIds=*/nullptr);
  if (IsError(status)) return status;
  PublishPoints(faces);
  return Status::kOk;
}

}  // namespace

Status EngineAnalyzeFaces(EngineObject& engine, EngineImage* image, EngineFace* faces,
                          int32_t count) {
  if (!IsRequestImage(image) || count < 1 || count > kMaxFaces || !AreFacesValid(faces, count)) {
    return Status::kBadArgument;
  }
  engine.operationFlags |= kRanAnalyzeFaces;
  const std::span all(faces, count);
  const auto failWith = [&](Status status) {
    ReleasePointArrays(*engine.heap, all);
    return status;
  };

  if (ProvidePointArrays(*engine.heap, all, SizeOf(*image)) != Status::kOk) {
    return failWith(Status::kOutOfMemory);
  }
  const Status placed = PlaceLandmarks(engine, *image, all);
  if (placed == landmarks::kNoSuchFace) {
    static_cast<void>(failWith(placed));
  } else if (IsError(placed)) {
    return failWith(placed == kLandmarksFailed ? Status::kFailed : placed);
  } else {
    PublishPoints(all);
  }

  MIREL_TRY(ClassifyFaces(engine, *image, all));
  const Status status = AnalyzeWithBeautifier(engine, *image, all);
  for (EngineFace& face : all) {
    static_cast<void>(BeautifierGetFaceResult(*engine.beautifier, face.id, &face.faceFeatures));
  }
  return status;
}

}  // namespace mirel
