/*
 * Drives one engine over one picture in an order that the input bytes choose. RunEngine builds a
 * temporary EngineRun, whose Run creates the engine, fills the shared pair faces_ and count_ from
 * detection or from the input, and hands that pair to up to eight steps. The choices are read from
 * one FuzzInput, so the order of the reads is the encoding, and changing a read changes what
 * stored inputs mean. The destructor gives back the faces and then the engine before RunEngine
 * returns to the caller, who owns the heap.
 */
#include "fuzz/engine_run.h"

#include <algorithm>
#include <vector>

#include "fuzz/image_input.h"
#include "fuzz/state_round_trip.h"

namespace mirel::fuzz {
namespace {

constexpr int kMaxSteps = 8;

// The points that a caller may move (mirel/features.h): the eyes, the outer lips, the lip curves.
constexpr int kEditableFirsts[] = {12, 32, 62};
constexpr int kEditableCounts[] = {12, 12, 6};
// Must stay the sum of kEditableCounts: the loop in TakePointIndex has no bound of its own and
// ends only because the folded index is below this sum.
constexpr int kEditableCount = 30;

// Mostly one of the editable points, now and then any other.
int TakePointIndex(FuzzInput& input) {
  int index = input.TakeInRange(0, FACE_POINT_COUNT - 1);
  // A draw of 120 or more is returned as it is, a smaller one is folded onto the 30 editable
  // points. A draw of 45 becomes 15, passes the first range with 3 left and gives 32 + 3 = 35.
  if (index >= kEditableCount * 4) return index;
  index %= kEditableCount;
  for (int range = 0;; ++range) {
    if (index < kEditableCounts[range]) return kEditableFirsts[range] + index;
    index -= kEditableCounts[range];
  }
}

// Steps, as RunStep numbers them.
enum Step : uint8_t {
  kAnalyze,
  kEditPoints,
  kProcess,
  kRecommend,
  kPreprocess,
  kGrades,
  kRoundTrip
};

class EngineRun {
 public:
  EngineRun(FuzzInput& input, FuzzHeap& heap, EngineImage* image)
      : input_(input), heap_(heap), image_(image) {}
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
  ~EngineRun() {
    ZelDestroyFaceSet(engine_, faces_, count_);
    ZelDestroy(engine_);
  }

  void Run(FaceSource source) {
    if (ZelEngineCreate2(&heap_, &engine_) != STATUS_OK) return;
    if (input_.TakeBool()) ZelSetImageOrientation(engine_, input_.TakeCoordinate(180));
    // TakeFaces returns true even with no faces, so only a failed detection under kDetection ends
    // the run here.
    if (source == FaceSource::kDetection ? !DetectFaces() : !TakeFaces()) return;
    // Past its end the input reads as zeros, which would repeat kAnalyze up to the limit, so the
    // run stops once the bytes are used up.
    for (int step = 0; step < kMaxSteps && !input_.empty(); ++step) RunStep(input_.Take<uint8_t>());
  }

 private:
  int width() const { return image_->width; }
  int height() const { return image_->height; }

  // Whether detection found faces; the first may then be moved.
  bool DetectFaces() {
    if (ZelDetectFaces(engine_, image_, &faces_, &count_) != STATUS_OK) return false;
    // Relies on STATUS_OK coming with at least one face.
    if (input_.TakeBool()) CorrectFace(faces_[0]);
    return true;
  }

  // Detected faces, or faces made by the caller on the engine's heap.
  bool TakeFaces() {
    if (input_.TakeBool() && DetectFaces()) return true;
    const int count = input_.TakeInRange(0, kMaxFuzzedFaces);
    if (count == 0) return true;
    faces_ = static_cast<EngineFace*>(heap_.ops->alloc(&heap_, count * sizeof(EngineFace)));
    if (faces_ == nullptr) return true;
    // Set only once the block exists, so that count_ never promises faces that a refused
    // allocation did not give.
    count_ = count;
    for (int i = 0; i < count_; ++i) faces_[i] = TakeFace(input_, i + 1, width(), height());
    return true;
  }

  // Moves the box, the eyes and the mouth, as a caller may before analysis.
  void CorrectFace(EngineFace& face) {
    // Reads a whole face, though id, angle and view are then dropped, so a correction is encoded
    // just like a face from the input.
    const EngineFace corrected = TakeFace(input_, face.id, width(), height());
    face.rect = corrected.rect;
    face.leftEye = corrected.leftEye;
    face.rightEye = corrected.rightEye;
    face.mouth = corrected.mouth;
  }

  void RunStep(uint8_t step) {
    // Any byte names a step: 0 to 6 are the Step values, and 7, 15 and so on fall to the default,
    // which turns the picture.
    switch (step % 8) {
      case kAnalyze: ZelAnalyzeFaces(engine_, image_, faces_, count_); break;
      case kEditPoints: EditPoints(); break;
      case kProcess: {
        const EngineConfiguration configuration = TakeConfiguration(input_);
        ZelProcess(engine_, image_, faces_, count_, &configuration);
        break;
      }
      case kRecommend: {
        // At least one element, so that data() and recommended[0] stay valid when there are no
        // faces.
        std::vector<EngineConfiguration> recommended(std::max(count_, 1));
        if (ZelGetRecommendedConfigurations(engine_, image_, faces_, count_, recommended.data()) ==
            STATUS_OK) {
          ZelProcess(engine_, image_, faces_, count_, &recommended[0]);
        }
        break;
      }
      case kPreprocess: {
        const PreprocessConfig config = {input_.TakeCoordinate(255), input_.TakeCoordinate(255)};
        ZelPreprocess(engine_, image_, faces_, count_, &config);
        break;
      }
      case kGrades: {
        int32_t exposure = 0;
        int32_t whiteBalance = 0;
        ZelComputeExposureAndWBGrades(engine_, image_, faces_, count_, &exposure, &whiteBalance);
        break;
      }
      case kRoundTrip: CheckStateRoundTrip(engine_, width(), faces_, count_); break;
      default: ZelSetImageOrientation(engine_, input_.TakeCoordinate(180)); break;
    }
  }

  // Moves points as a caller may after analysis, anywhere at all.
  void EditPoints() {
    const int edits = input_.TakeInRange(0, 8);
    // Without faces the range below would be 0..-1, whose count of zero TakeInRange would divide
    // by.
    for (int i = 0; i < edits && count_ > 0; ++i) {
      EngineFace& face = faces_[input_.TakeInRange(0, count_ - 1)];
      const int index = TakePointIndex(input_);
      const Point point = {input_.TakeCoordinate(width()), input_.TakeCoordinate(height())};
      // Checked only after the index and the point are read, so an edit takes its bytes whether or
      // not the face has such a point.
      if (face.points != nullptr && index < face.pointCount) face.points[index] = point;
    }
  }

  FuzzInput& input_;
  FuzzHeap& heap_;
  EngineImage* image_;
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace

void RunEngine(FuzzInput& input, FuzzHeap& heap, EngineImage* image, FaceSource source) {
  EngineRun(input, heap, image).Run(source);
}

void PutEngineSteps(SeedWriter& seed, int width, int height) {
  seed.Put<uint8_t>(kAnalyze);
  seed.Put<uint8_t>(kEditPoints);
  seed.PutInRange(0, 8, 1);
  seed.PutInRange(0, 0, 0);
  // This is the raw draw, not the final point: TakePointIndex folds 32 to 2 and returns point 14.
  seed.PutInRange(0, FACE_POINT_COUNT - 1, 32);
  seed.PutCoordinate(width, width / 2);
  seed.PutCoordinate(height, height * 3 / 4);
  seed.Put<uint8_t>(kProcess);
  PutConfiguration(seed, MiddleLevels());
  for (const Step step : {kRecommend, kPreprocess}) seed.Put<uint8_t>(step);
  seed.PutValue(0, 255, 200);
  seed.PutValue(0, 255, 200);
  for (const Step step : {kGrades, kRoundTrip}) seed.Put<uint8_t>(step);
}

EngineConfiguration MiddleLevels() {
  // Fields that are not listed below keep what the empty initialiser gives them, the other colours
  // included.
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

}  // namespace mirel::fuzz
