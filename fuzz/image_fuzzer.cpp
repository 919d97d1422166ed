// The engine over hostile photographs: every format with odd sizes and strides, faces whose boxes,
// eyes and edited points may lie anywhere, and configurations with any levels, in any order.
#include <cstring>
#include <vector>

#include "fuzz/engine_image.h"
#include "fuzz/fuzz_heap.h"
#include "fuzz/image_input.h"
#include "fuzz/state_round_trip.h"
#include "mirel/engine.h"

namespace mirel::fuzz {
namespace {

constexpr int kMaxSteps = 8;

// The points that a caller may move (mirel/features.h): the eyes, the outer lips, the lip curves.
constexpr int kEditableFirsts[] = {12, 32, 62};
constexpr int kEditableCounts[] = {12, 12, 6};
constexpr int kEditableCount = 30;

// Mostly one of the editable points, now and then any other.
int TakePointIndex(FuzzInput& input) {
  int index = input.TakeInRange(0, FACE_POINT_COUNT - 1);
  if (index >= kEditableCount * 4) return index;
  index %= kEditableCount;
  for (int range = 0;; ++range) {
    if (index < kEditableCounts[range]) return kEditableFirsts[range] + index;
    index -= kEditableCounts[range];
  }
}

class EngineRun {
 public:
  EngineRun(FuzzInput& input, FuzzHeap& heap) : input_(input), heap_(heap), image_(input) {}
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
  ~EngineRun() {
    ZelDestroyFaceSet(engine_, faces_, count_);
    ZelDestroy(engine_);
  }

  void Run() {
    if (ZelEngineCreate2(&heap_, &engine_) != STATUS_OK) return;
    if (input_.TakeBool()) ZelSetImageOrientation(engine_, input_.TakeCoordinate(180));
    TakeFaces();
    for (int step = 0; step < kMaxSteps && !input_.empty(); ++step) RunStep(input_.Take<uint8_t>());
  }

 private:
  // Detected faces, or faces made by the caller on the engine's heap.
  void TakeFaces() {
    if (input_.TakeBool() &&
        ZelDetectFaces(engine_, image_.record(), &faces_, &count_) == STATUS_OK) {
      if (input_.TakeBool()) CorrectFace(faces_[0]);
      return;
    }
    const int count = input_.TakeInRange(0, kMaxFuzzedFaces);
    if (count == 0) return;
    faces_ = static_cast<EngineFace*>(heap_.ops->alloc(&heap_, count * sizeof(EngineFace)));
    if (faces_ == nullptr) return;
    count_ = count;
    for (int i = 0; i < count_; ++i)
      faces_[i] = TakeFace(input_, i + 1, image_.width(), image_.height());
  }

  // Moves the box, the eyes and the mouth, as a caller may before analysis.
  void CorrectFace(EngineFace& face) {
    const EngineFace corrected = TakeFace(input_, face.id, image_.width(), image_.height());
    face.rect = corrected.rect;
    face.leftEye = corrected.leftEye;
    face.rightEye = corrected.rightEye;
    face.mouth = corrected.mouth;
  }

  void RunStep(uint8_t step) {
    EngineImage* image = image_.record();
    switch (step % 8) {
      case 0: ZelAnalyzeFaces(engine_, image, faces_, count_); break;
      case 1: EditPoints(); break;
      case 2: {
        const EngineConfiguration configuration = TakeConfiguration(input_);
        ZelProcess(engine_, image, faces_, count_, &configuration);
        break;
      }
      case 3: {
        std::vector<EngineConfiguration> recommended(std::max(count_, 1));
        if (ZelGetRecommendedConfigurations(engine_, image, faces_, count_, recommended.data()) ==
            STATUS_OK) {
          ZelProcess(engine_, image, faces_, count_, &recommended[0]);
        }
        break;
      }
      case 4: {
        const PreprocessConfig config = {input_.TakeCoordinate(255), input_.TakeCoordinate(255)};
        ZelPreprocess(engine_, image, faces_, count_, &config);
        break;
      }
      case 5: {
        int32_t exposure = 0;
        int32_t whiteBalance = 0;
        ZelComputeExposureAndWBGrades(engine_, image, faces_, count_, &exposure, &whiteBalance);
        break;
      }
      case 6: CheckStateRoundTrip(engine_, image_.width(), faces_, count_); break;
      default: ZelSetImageOrientation(engine_, input_.TakeCoordinate(180)); break;
    }
  }

  // Moves points as a caller may after analysis, anywhere at all.
  void EditPoints() {
    const int edits = input_.TakeInRange(0, 8);
    for (int i = 0; i < edits && count_ > 0; ++i) {
      EngineFace& face = faces_[input_.TakeInRange(0, count_ - 1)];
      const int index = TakePointIndex(input_);
      const Point point = {input_.TakeCoordinate(image_.width()),
                           input_.TakeCoordinate(image_.height())};
      if (face.points != nullptr && index < face.pointCount) face.points[index] = point;
    }
  }

  FuzzInput& input_;
  FuzzHeap& heap_;
  EngineImageInput image_;
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace
}  // namespace mirel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirel::fuzz::FuzzHeap heap;
  mirel::fuzz::FuzzInput input({data, size});
  mirel::fuzz::EngineRun(input, heap).Run();
  return 0;
}
