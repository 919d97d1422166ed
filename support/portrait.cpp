/*
 * Turns labelled photographs into engine input and runs the engine on them. A picture and its face
 * labels go through one similarity map, so the labels still fit after scaling or turning. A
 * Portrait then converts the picture to a frame, creates an engine and fills one face array, from
 * the labels or by detection, which later processing calls share. Failing engine calls become
 * exceptions, except in Process, which returns its status, and FoundFace, where failed detection
 * yields nothing.
 */
#include "support/portrait.h"

#include <stdexcept>

#include "beautifier/operations.h"
#include "beautifier/parameters.h"
#include "engine/configuration.h"
#include "engine/engine.h"
#include "engine/faces.h"

namespace mirel::support {
namespace {

// Only negative codes are errors; zero and positive ones pass.
void Check(int32_t code, const char* call) {
  if (code < 0) throw std::runtime_error(std::string(call) + " gave " + std::to_string(code));
}

LabelledPicture Moved(const LabelledPicture& source, const Similarity& map, Point size) {
  LabelledPicture moved = {Warp(source.picture, map, size.x, size.y)};
  for (const LabelledFace& face : source.faces) moved.faces.push_back(face.Transformed(map));
  return moved;
}

// Pixel centres lie at whole coordinates, so a width of 4 spans 0 to 3 and its middle is 1.5.
Vec2 MiddleOf(Point size) { return (ToVec2(size) - Vec2{1, 1}) * 0.5; }

}  // namespace

// The canvas does not grow with the angle, so turning can push corners outside it. At scale 0.5,
// 4000 x 3000 becomes 2000 x 1500, and the middle (1999.5, 1499.5) lands on (999.5, 749.5).
LabelledPicture LabelledPicture::Transformed(double scale, double degrees) const {
  const Point size = {picture.width, picture.height};
  const Point scaled = Round(ToVec2(size) * scale);
  return Moved(*this, {MiddleOf(size), MiddleOf(scaled), scale, degrees}, scaled);
}

LabelledPicture LoadLabelled(const LabelledFace& face) {
  return {LoadPhotograph(face.file), {face}};
}

LabelledPicture LoadStudio(const std::string& name) {
  // Throws std::out_of_range when the list has no face.
  return LoadLabelled(FacesIn("studio/" + name, Split::kVal).at(0));
}

LabelledPicture BenchmarkPortrait(int megapixels) {
  // Halving, truncating and doubling keeps the unit even. For 12 megapixels it is 1000, giving
  // 4000 x 3000; for 5 it is 644, giving 2576 x 1932.
  const int unit = 2 * static_cast<int>(std::sqrt(megapixels * 1e6 / 12) / 2);
  const Point size = {4 * unit, 3 * unit};
  const LabelledPicture studio = LoadStudio("030-smiling");  // Shows teeth.
  const LabelledFace& face = studio.faces[0];
  return Moved(studio, {face.centre, MiddleOf(size), unit / face.side}, size);
}

EngineConfiguration PlainConfiguration() {
  constexpr Rgb kPeach = {254, 140, 107};
  constexpr Rgb kRose = {254, 107, 140};
  return {.skinSmoothingMode = 1,
          .skinSmoothingType = 1,
          .skinToningMode = 1,
          .skinToningType = 1,
          .foundationColor = kPeach,
          .catchlightType = 1,
          .blushColor = kPeach,
          .eyeShadowColor1 = kRose,
          .eyeShadowColor2 = kRose,
          .eyeShadowColor3 = kRose,
          .lipstickColor = kRose,
          .liplinerColor = kPeach};
}

// The level goes into each block whose bit is in the mask; the others keep their plain values.
EngineConfiguration ConfigurationWith(FeatureMask features, int level) {
  EngineConfiguration configuration = PlainConfiguration();
  BeautifierParams params = ToParams(configuration);
  ForEachBlock(params, [&](auto& block, FeatureMask feature) {
    if (features & feature) block.level = level;
  });
  ToConfiguration(params, configuration);
  return configuration;
}

EngineFace DetectedFace(const LabelledFace& label, int id, int width, int height) {
  const Point corner = Round(label.centre - Vec2{label.side, label.side} * 0.5);
  const int side = static_cast<int>(std::lround(label.side));
  // The box is clipped to the frame, but the eyes and mouth are not.
  return {.id = id,
          .rect = Intersect({corner.x, corner.y, side, side}, {0, 0, width, height}),
          .angle = static_cast<int>(std::lround(label.roll)),
          .leftEye = Round(label.leftEye),
          .rightEye = Round(label.rightEye),
          .mouth = Round(label.mouth)};
}

std::optional<EngineFace> FoundFace(const Frame& frame, const LabelledFace& label) {
  Engine* engine = nullptr;
  if (ZelEngineCreate(&engine) != STATUS_OK) throw std::runtime_error("no engine");
  EngineFace* faces = nullptr;
  int32_t count = 0;
  std::optional<EngineFace> found;
  if (ZelDetectFaces(engine, frame.image(), &faces, &count) == STATUS_OK) {
    for (int i = 0; i < count && !found; ++i) {
      if (label.IsFoundBy(faces[i].rect)) found = faces[i];
    }
  }
  ZelDestroyFaceSet(engine, faces, count);
  ZelDestroy(engine);
  // The copy outlives the face set destroyed above, so it must not keep pointers to that set's
  // points.
  if (found) found->points = found->internalPoints = nullptr;
  return found;
}

Portrait::Portrait(const LabelledPicture& source, ImageFormat format, Faces faces, Heap& heap,
                   int padding)
    : original_(source.picture, format, padding) {
  Check(ZelEngineCreate2(&heap, &engine_), "ZelEngineCreate2");
  if (faces == Faces::kLabelled) {
    if (!source.faces.empty()) TakeLabels(source.faces, heap);
    return;
  }
  // Detection does not take FORMAT_YUV444P.
  const Frame shown = format == FORMAT_YUV444P ? Frame(source.picture) : original_;
  Check(ZelDetectFaces(engine_, shown.image(), &faces_, &count_), "ZelDetectFaces");
  if (count_ > 0) {
    Check(ZelAnalyzeFaces(engine_, original_.image(), faces_, count_), "ZelAnalyzeFaces");
  }
}

void Portrait::TakeLabels(const std::vector<LabelledFace>& labels, Heap& heap) {
  count_ = static_cast<int>(labels.size());
  // The destructor hands this array to the engine to destroy, so it comes from the heap the engine
  // was created with.
  faces_ = HeapArray<EngineFace>::Zeroed(heap, count_).release();
  for (int i = 0; i < count_; ++i) {
    EngineFace& face = faces_[i];
    face = DetectedFace(labels[i], i + 1, original_.width(), original_.height());
    // A label without landmarks keeps null point arrays and a zero count.
    if (labels[i].points.empty()) continue;
    Check(ToCode(AllocatePointArrays(heap, face)), "AllocatePointArrays");
    face.pointCount = FACE_POINT_COUNT;
    std::ranges::transform(kLandmarkPoints.of(labels[i].points.data()), face.internalPoints, Round);
  }

  const auto built = BuildBeautifierFaces(heap, faces(), SizeOf(*original_.image()));
  const Status status =
      BeautifierAnalyzeFaces(beautifier(), original_.image(), built.data(), count_, nullptr);
  // An unsupported analysis is tolerated, and the steps below still run.
  if (status != Status::kNotSupported) Check(ToCode(status), "BeautifierAnalyzeFaces");
  PublishPoints(faces());
  for (EngineFace& face : faces()) {
    // Results are looked up by the ids given above, which start at 1, so this must follow the
    // analysis.
    Check(ToCode(BeautifierGetFaceResult(beautifier(), face.id, &face.faceFeatures)),
          "BeautifierGetFaceResult");
  }
}

Portrait::~Portrait() {
  // The face set goes first, because destroying it needs the engine.
  ZelDestroyFaceSet(engine_, faces_, count_);
  ZelDestroy(engine_);
}

Beautifier& Portrait::beautifier() const {
  return *static_cast<EngineObject*>(engine_)->beautifier;
}

Status Portrait::Process(Frame& frame, const EngineConfiguration& configuration) const {
  return FromCode(ZelProcess(engine_, frame.image(), faces_, count_, &configuration));
}

Frame Portrait::Processed(const EngineConfiguration& configuration) const {
  // Working on a copy lets repeated calls start from the same pixels.
  Frame frame = original_;
  Check(ToCode(Process(frame, configuration)), "ZelProcess");
  return frame;
}

}  // namespace mirel::support
