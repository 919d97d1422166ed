// The beautifier's own interface, as callers that bring their own faces and landmarks use it:
// parameter records of every size with blocks present, absent or of other sizes, faces whose
// rectangles, eye boxes and points lie anywhere, a work image beside the image, the status report
// and a callback that cancels, with the operations in any order.
#include <memory>
#include <optional>
#include <vector>

#include "fuzz/beautifier_input.h"
#include "fuzz/canceller.h"
#include "fuzz/engine_image.h"
#include "fuzz/fuzz_heap.h"

namespace mirel::fuzz {
namespace {

// Caps the operations of one run, which also ends as soon as the input is used up.
constexpr int kMaxSteps = 8;

class BeautifierRun {
 public:
  BeautifierRun(FuzzInput& input, VxBeautifier* beautifier, EngineImageInput& image)
      : input_(input), beautifier_(beautifier), image_(image) {}

  // Must come before Run, which otherwise works with no faces and no work image. It reads the flag
  // for a work image, that image if wanted, the face count and then each face.
  void TakeFaces() {
    if (input_.TakeBool()) work_.emplace(input_);
    const int count = input_.TakeInRange(0, kMaxBeautifierFaces);
    // Faces are placed relative to the work image when there is one, since Process passes the two
    // together.
    const int width = work_ ? work_->width() : image_.width();
    const int height = work_ ? work_->height() : image_.height();
    for (int i = 0; i < count; ++i) {
      inputs_.push_back(std::make_unique<BeautifierFaceInput>(input_, width, height));
      // The copy's points pointer leads into the BeautifierFaceInput just stored, so inputs_ has
      // to keep that object for as long as faces_ is in use.
      faces_.push_back(inputs_.back()->face());
    }
  }

  void Run() {
    for (int step = 0; step < kMaxSteps && !input_.empty(); ++step) {
      // The remainder picks the operation: a byte of 9 gives 9 % 7 = 2, kBeautifierSetParameters.
      // Reordering the enumerators changes what a given input does.
      switch (input_.Take<uint8_t>() % kBeautifierOperations) {
        case kBeautifierProcess: Process(); break;
        case kBeautifierAnalyze: Analyze(); break;
        case kBeautifierSetParameters: {
          // Read before the flag, so that a call with null takes the same bytes from the input as
          // one with parameters.
          const BeautifierParams params = TakeBeautifierParams(input_);
          ops().setParameters(beautifier_, input_.TakeBool() ? &params : nullptr);
          break;
        }
        case kBeautifierFaceResult: {
          FeatureMask features = 0;
          // The range is the one that TransferFace uses for face ids, 0 to 5, so the number can
          // match a face or miss them all.
          ops().getFaceResult(beautifier_, input_.TakeValue(0, kMaxBeautifierFaces + 1), &features);
          break;
        }
        case kBeautifierRecommend: Recommend(); break;
        case kBeautifierPreprocess: {
          const PreprocessParams params = {.size = sizeof(PreprocessParams),
                                           .exposureStrength = input_.TakeValue(0, 255),
                                           .whiteBalanceStrength = input_.TakeValue(0, 255)};
          ops().preprocess(beautifier_, image(), faces(), count(), &params);
          break;
        }
        // Remainder 6, kBeautifierGrades, is the one value that gets here.
        default: {
          uint8_t exposure = 0;
          uint8_t whiteBalance = 0;
          ops().computeExposureAndWBGrades(beautifier_, image(), faces(), count(), &exposure,
                                           &whiteBalance);
          break;
        }
      }
    }
  }

 private:
  const BeautifierOps& ops() const { return *beautifier_->ops; }
  EngineImage* image() { return image_.record(); }
  // An empty vector's data() need not be null, so the empty case is spelled out.
  BeautifierFace* faces() { return faces_.empty() ? nullptr : faces_.data(); }
  int32_t count() const { return static_cast<int32_t>(faces_.size()); }

  // With the work image when there is one, and the report when the input asks for it, which is
  // then read whole.
  void Process() {
    const bool withReport = input_.TakeBool();
    // With 3, the third progress call returns 1 and the ones before and after it return 0; with 0
    // no call asks to stop.
    Canceller canceller = {input_.TakeInRange(0, 40)};
    StatusReport* report = nullptr;
    ops().process(beautifier_, nullptr, work_ ? work_->record() : nullptr, image(), faces(),
                  count(), withReport ? &report : nullptr, Canceller::Call, &canceller);
    // Null when no report was asked for or none was handed out, and then there is nothing to query
    // or release.
    if (report == nullptr) return;
    const FeatureMask feature = input_.Take<uint32_t>();
    const int32_t status = input_.TakeValue(-100, 100);
    static_cast<void>(report->ops->getFeatureStatus(report, feature));
    static_cast<void>(report->ops->getFeaturesWithStatus(report, status));
    // Comes last, because both queries go through the report.
    report->ops->release(report);
  }

  void Analyze() {
    // One entry more than there are faces, so data() points at a real element even with no faces.
    std::vector<uint32_t> ids(faces_.size() + 1);
    ops().analyzeFaces(beautifier_, image(), faces(), count(),
                       input_.TakeBool() ? ids.data() : nullptr);
  }

  void Recommend() {
    // The extra record makes params[0] exist when there are no faces, as setParameters below may
    // take it.
    std::vector<BeautifierParams> params(faces_.size() + 1);
    ops().getRecommendedConfigurations(beautifier_, image(), faces(), count(), params.data());
    if (input_.TakeBool()) ops().setParameters(beautifier_, &params[0]);
  }

  FuzzInput& input_;
  VxBeautifier* beautifier_;
  EngineImageInput& image_;
  std::optional<EngineImageInput> work_;
  std::vector<std::unique_ptr<BeautifierFaceInput>> inputs_;
  std::vector<BeautifierFace> faces_;
};

}  // namespace
}  // namespace mirel::fuzz

// Reads the image, the creation parameters, the flag that passes or withholds them, then the faces
// and the operations. A seed has to write them in this order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mirel::fuzz;
  FuzzHeap heap;
  FuzzInput input({data, size});
  EngineImageInput image(input);
  const BeautifierParams params = TakeBeautifierParams(input);
  VxBeautifier* beautifier = nullptr;
  // When creation fails the run ends here, without a call to destroy.
  if (VxBeautifierCreate(&heap, input.TakeBool() ? &params : nullptr, &beautifier) != STATUS_OK)
    return 0;
  BeautifierRun run(input, beautifier, image);
  run.TakeFaces();
  run.Run();
  // Called while the heap, the image and the faces held by run are still in scope.
  beautifier->ops->destroy(beautifier);
  return 0;
}
