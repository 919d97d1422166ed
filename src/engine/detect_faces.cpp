// The face detection request: the detector runs on a copy of at most 320 pixels on its longer
// side, and its faces are scaled back, clipped to the image and sorted by area.
#include <algorithm>

#include "engine/analysis_copy.h"
#include "engine/face_detection.h"
#include "engine/requests.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

uint32_t DetectorFormatOf(ImageFormat format) {
  switch (format) {
    case FORMAT_GRAY8: return DETECTOR_FORMAT_GRAY8;
    case FORMAT_YUYV: return DETECTOR_FORMAT_YUYV;
    case FORMAT_UYVY: return DETECTOR_FORMAT_UYVY;
    case FORMAT_RGB32_V4: return DETECTOR_FORMAT_BGRX32;
    case FORMAT_RGB24: return DETECTOR_FORMAT_RGB24;
    case FORMAT_YUV422P: return DETECTOR_FORMAT_YUV422P;
    case FORMAT_YUV420P: return DETECTOR_FORMAT_YUV420P;
    case FORMAT_NV12: return DETECTOR_FORMAT_NV12;
    case FORMAT_NV21: return DETECTOR_FORMAT_NV21;
    default: return 0;  // Refused by the detector.
  }
}

// The detector's codes as the engine reports them: no face is nothing to apply.
Status FromDetector(int32_t code) {
  switch (code) {
    case STATUS_NO_FACE: return Status::kNotApplicable;
    case STATUS_NOT_SUPPORTED:
    case STATUS_BAD_ARGUMENT:
    case STATUS_OUT_OF_MEMORY:
    case STATUS_DETECTION_CANCELLED:
    case STATUS_FAILED:
    case STATUS_OK: return FromCode(code);
    default: return Status::kFailed;
  }
}

// The plane list lives with the call, so that engines may detect at the same time.
struct DetectorInput {
  DetectorImage image;
  const uint8_t* planes[3];
};

void DescribeCopy(const EngineImage& copy, int32_t orientation, DetectorInput& input) {
  input = {};
  DetectorImage& image = input.image;
  image.size = sizeof(DetectorImage);
  image.width = copy.width;
  image.height = copy.height;
  image.stride = copy.planes[0].stride;
  image.format = DetectorFormatOf(copy.format);
  image.orientation = orientation;
  const int planes = ((copy.format >> 20) & 3) + 1;
  for (int i = 0; i < 3; ++i) {
    if (i < planes) image.planes[i] = copy.planes[i];
    input.planes[i] = image.planes[i].data;
  }
  // A plane list shares the first plane's stride, which the chroma of an odd width does not have:
  // the formats that can read the planes with their own strides do so.
  const bool ownStrides = image.format == DETECTOR_FORMAT_YUV422P ||
                          image.format == DETECTOR_FORMAT_NV12 ||
                          image.format == DETECTOR_FORMAT_NV21;
  if (planes == 1) {
    image.data = copy.planes[0].data;
  } else if (!ownStrides) {
    image.data = input.planes;
  }
}

Point ScaledCentre(const Rect& box, int32_t scale) {
  return {ScaleQ10(box.x + box.width / 2, scale), ScaleQ10(box.y + box.height / 2, scale)};
}

EngineFace ToEngineFace(const DetectorFace& found, int id, int32_t scale, Size image) {
  EngineFace face = {};
  face.id = id;
  const Rect scaled = ScaleRectQ10(found.box, {scale, scale});
  face.rect = ClipRectToImage(scaled, image);  // One pixel over would fail every later request.
  face.angle = found.angle;
  face.view = found.view;
  face.leftEye = ScaledCentre(found.eyes[0], scale);
  face.rightEye = ScaledCentre(found.eyes[1], scale);
  face.mouth = ScaledCentre(found.mouth, scale);
  if (found.mouth.width == 0 && found.mouth.height == 0) {
    const std::optional<MouthBox> mouth =
        FaceBoxFromEyes(found.box, found.eyes[0], found.eyes[1], found.angle);
    if (mouth) face.mouth = {ScaleQ10(mouth->centre.x, scale), ScaleQ10(mouth->centre.y, scale)};
  }
  return face;
}

// Before the first face of a smaller area, after all of an equal or larger one.
void InsertByArea(EngineFace* faces, int count, const EngineFace& face) {
  const int64_t area = Area(face.rect);
  int at = 0;
  while (at < count && Area(faces[at].rect) >= area) ++at;
  std::copy_backward(faces + at, faces + count, faces + count + 1);
  faces[at] = face;
}

}  // namespace

Status CreateRequestDetector(Heap& heap, DetectorPtr& detector) {
  const FaceDetectorParams params = EngineDetectorParams();
  FaceDetector* created = nullptr;
  const int32_t createCode = HyDetectorCreate(&heap, &params, &created);
  detector.reset(created);
  return FromDetector(createCode);  // 1 is a failure too.
}

Status RunOnCopy(FaceDetector& detector, const Image& copy, int32_t orientation) {
  DetectorInput input;
  DescribeCopy(copy, orientation, input);
  return FromDetector(detector.ops->detect(&detector, &input.image, nullptr, nullptr));
}

Status DetectOnCopy(Heap& heap, const Image& copy, int32_t orientation, DetectorPtr& detector) {
  MIREL_TRY(CreateRequestDetector(heap, detector));
  return RunOnCopy(*detector, copy, orientation);
}

Status EngineDetectFaces(EngineObject& engine, const EngineImage* image, EngineFace** faces,
                         int32_t* count) {
  if (!IsRequestImage(image) || faces == nullptr || count == nullptr) return Status::kBadArgument;
  engine.operationFlags |= kRanDetectFaces;

  Heap& heap = *engine.heap;
  Image copy;
  MIREL_TRY(MakeAnalysisCopy(heap, *image, kDetectorSide, copy));

  DetectorPtr detector;
  MIREL_TRY(DetectOnCopy(heap, copy, engine.orientation, detector));

  const FaceDetectorOps& ops = *detector->ops;
  int found = 0;
  for (DetectorFace* face = ops.nextFace(detector.get(), nullptr); face != nullptr;
       face = ops.nextFace(detector.get(), face)) {
    ++found;
  }
  if (found == 0) return Status::kOk;
  auto records = HeapArray<EngineFace>::Zeroed(heap, found);
  if (!records) return Status::kOutOfMemory;

  const CopyScale scale(SizeOf(*image), SizeOf(copy));
  int n = 0;
  for (DetectorFace* face = ops.nextFace(detector.get(), nullptr); face != nullptr && n < found;
       face = ops.nextFace(detector.get(), face), ++n) {
    InsertByArea(records.data(), n, ToEngineFace(*face, n + 1, scale.toImage.x, SizeOf(*image)));
  }
  // The analysis of the earlier faces would otherwise pass to the new ones with the same ids.
  ForgetFaceAnalysis(engine);
  *faces = records.release();
  *count = found;
  return Status::kOk;
}

}  // namespace mirel
