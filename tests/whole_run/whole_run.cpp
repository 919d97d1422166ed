/*
 * Takes one portrait through the C interface, from creating an engine to importing its state into
 * a second one, and folds what comes out into a digest. RunWhole copies the frame and gives it to
 * a Run, whose Go chains the steps so that the first negative status ends them, while Do stores
 * each status. Early steps fill the engine, faces and count that later ones read, so their order
 * is fixed. The frame and both face sets enter the digest however far the chain got.
 */
#include "tests/whole_run/whole_run.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "support/canvas.h"
#include "support/dataset.h"
#include "support/portrait.h"

namespace mirel::test {
namespace {

// Of the halved portrait: the face is nearly half its height, and detection is quick.
constexpr Rect kSampleHeadAndShoulders = {40, 16, 176, 208};

// Each pixel the rounded mean of four, so that it is the same on every target.
support::Picture Halved(const support::Picture& picture) {
  // An odd last column or row is dropped: a width of 5 gives 2, which reads columns 0 to 3, so 2 *
  // x + 1 stays inside the source.
  support::Picture halved(picture.width / 2, picture.height / 2);
  for (int y = 0; y < halved.height; ++y) {
    for (int x = 0; x < halved.width; ++x) {
      const support::Rgba quad[] = {picture.at(2 * x, 2 * y), picture.at(2 * x + 1, 2 * y),
                                    picture.at(2 * x, 2 * y + 1), picture.at(2 * x + 1, 2 * y + 1)};
      // Adding 2 rounds to the nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 is 11 where 42 / 4
      // would give 10. The sum is an int of at most 1022, so it cannot overflow.
      const auto mean = [&](uint8_t support::Rgba::*channel) {
        return static_cast<uint8_t>(
            (quad[0].*channel + quad[1].*channel + quad[2].*channel + quad[3].*channel + 2) / 4);
      };
      halved.at(x, y) = {mean(&support::Rgba::r), mean(&support::Rgba::g), mean(&support::Rgba::b)};
    }
  }
  return halved;
}

constexpr PreprocessConfig kCorrection = {.exposureStrength = 160, .whiteBalanceStrength = 160};

// Adds field by field, since the struct also holds pointers, whose values differ from run to run.
// The count goes in first, so that even an empty set leaves its mark.
void AddFaces(Digest& digest, const EngineFace* faces, int32_t count) {
  digest.AddValue(count);
  for (int32_t i = 0; faces != nullptr && i < count; ++i) {
    const EngineFace& face = faces[i];
    for (const int32_t field :
         {face.id, face.rect.x, face.rect.y, face.rect.width, face.rect.height, face.angle,
          face.view, face.leftEye.x, face.leftEye.y, face.rightEye.x, face.rightEye.y, face.mouth.x,
          face.mouth.y, face.pointCount, static_cast<int32_t>(face.faceFeatures)}) {
      digest.AddValue(field);
    }
    for (int32_t p = 0; face.points != nullptr && p < face.pointCount; ++p) {
      digest.AddValue(face.points[p].x);
      digest.AddValue(face.points[p].y);
    }
    if (face.internalPoints != nullptr) {
      // One element past the last point: with a pointCount of 10 this reads index 10, so
      // internalPoints must hold pointCount + 1 entries.
      digest.AddValue(face.internalPoints[face.pointCount].x);  // The classes.
      digest.AddValue(face.internalPoints[face.pointCount].y);
    }
  }
}

// The two engines and their face sets, freed in any state.
class Run {
 public:
  explicit Run(Heap& heap) : heap_(heap) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // Each face set is freed through its engine and so must go before it. After an early stop these
  // calls get the initial null pointers and zero counts.
  ~Run() {
    ZelDestroyFaceSet(second_, imported_, importedCount_);
    ZelDestroy(second_);
    ZelDestroyFaceSet(first_, faces_, count_);
    ZelDestroy(first_);
  }

  // For one call per Run: a second would overwrite first_ without freeing it and go on adding to
  // the same digest.
  RunResult Go(support::Frame& frame) {
    result_.statuses.fill(kNotReached);
    // An empty detection ends the chain without a failing status: `count_ > 0` is no step of its
    // own, so all after kDetect stay at kNotReached.
    if (Do(Step::kCreate, ZelEngineCreate2(&heap_, &first_)) &&
        Do(Step::kOrientation, ZelSetImageOrientation(first_, 0)) &&
        Do(Step::kDetect, ZelDetectFaces(first_, frame.image(), &faces_, &count_)) && count_ > 0 &&
        Do(Step::kAnalyse, ZelAnalyzeFaces(first_, frame.image(), faces_, count_)) &&
        Do(Step::kRecommend, Recommend(frame)) && Do(Step::kGrades, Grade(frame)) &&
        Do(Step::kPreprocess, ZelPreprocess(first_, frame.image(), faces_, count_, &kCorrection)) &&
        Do(Step::kProcess, Process(frame))) {
      Hand(frame);
    }
    // Added last because preprocessing and processing change the frame in place.
    digest_.AddFrame(frame);
    AddFaces(digest_, faces_, count_);
    AddFaces(digest_, imported_, importedCount_);
    result_.digest = digest_.value();
    return result_;
  }

 private:
  // Any status that is not negative lets the chain go on, so a positive one is recorded without
  // stopping the run.
  bool Do(Step step, int32_t status) {
    result_.statuses[static_cast<int>(step)] = status;
    return status >= 0;
  }

  int32_t Recommend(const support::Frame& frame) {
    // One slot for each face, filled before the call, so that the digest reads definite values
    // even when the engine fails before writing any.
    configurations_.assign(count_, {});
    const int32_t status = ZelGetRecommendedConfigurations(first_, frame.image(), faces_, count_,
                                                           configurations_.data());
    for (const EngineConfiguration& configuration : configurations_) {
      digest_.AddValue(configuration);
    }
    return status;
  }

  int32_t Grade(support::Frame& frame) {
    // Starting values that the digest can take if the call fails before it writes; uninitialised
    // ones could make equal runs differ.
    int32_t exposure = -1, whiteBalance = -1;
    const int32_t status = ZelComputeExposureAndWBGrades(first_, frame.image(), faces_, count_,
                                                         &exposure, &whiteBalance);
    digest_.AddValue(exposure);
    digest_.AddValue(whiteBalance);
    return status;
  }

  int32_t Process(support::Frame& frame) {
    // The recommended configurations are not applied; they only enter the digest.
    const EngineConfiguration configuration = AllFeatures();
    return ZelProcess(first_, frame.image(), faces_, count_, &configuration);
  }

  // Exports the state, and imports it into a second engine on the same heap.
  void Hand(const support::Frame& frame) {
    const auto reference = static_cast<uint32_t>(frame.width());
    const EngineOps& ops = *first_->ops;
    uint32_t size = 0;
    // With a null buffer, the export only reports through `size` how many bytes it needs; the
    // second call fills a blob of that size.
    if (!Do(Step::kMeasureState,
            ops.exportState(first_, reference, faces_, count_, nullptr, &size)))
      return;
    std::vector<uint8_t> blob(size);
    if (!Do(Step::kExport,
            ops.exportState(first_, reference, faces_, count_, blob.data(), &size)) ||
        !Do(Step::kCreateSecond, ZelEngineCreate2(&heap_, &second_))) {
      return;
    }
    // Reached only once the second engine exists, so a failure at kCreateSecond leaves the blob
    // out of the digest.
    digest_.Add(blob);
    Do(Step::kImport, second_->ops->importState(second_, blob.data(), size, reference, &imported_,
                                                &importedCount_));
  }

  // Must outlive the Run, whose destructor frees the engines made on it.
  Heap& heap_;
  Engine* first_ = nullptr;
  Engine* second_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
  EngineFace* imported_ = nullptr;
  int32_t importedCount_ = 0;
  std::vector<EngineConfiguration> configurations_;
  Digest digest_;
  RunResult result_;
};

}  // namespace

const char* StepName(Step step) {
  // In the order of Step, which indexes it. A step added to the enum without a name here would
  // leave a null pointer at the end.
  static constexpr const char* kNames[kStepCount] = {
      "create",  "orientation", "detect",        "analyse", "recommend",     "grades",
      "correct", "process",     "measure state", "export",  "create second", "import"};
  return kNames[static_cast<int>(step)];
}

int RunResult::FirstError() const {
  for (int i = 0; i < kStepCount; ++i) {
    // kNotReached is itself negative, so it has to be excluded: otherwise a portrait without faces
    // would report kAnalyse as failed. As it is, such a run returns kStepCount.
    if (statuses[i] < 0 && statuses[i] != kNotReached) return i;
  }
  return kStepCount;
}

std::string RunResult::Describe() const {
  std::ostringstream out;
  // Steps run in order, so nothing after the first unreached one has a status to show.
  for (int i = 0; i < kStepCount && statuses[i] != kNotReached; ++i) {
    out << StepName(static_cast<Step>(i)) << ' ' << statuses[i] << ", ";
  }
  out << "digest " << std::hex << digest;
  return out.str();
}

bool IsDocumented(int32_t status) {
  switch (status) {
    case STATUS_OK:
    case STATUS_FAILED:
    case STATUS_DETECTION_CANCELLED:
    case STATUS_OUT_OF_MEMORY:
    case STATUS_BAD_ARGUMENT:
    case STATUS_NO_FACE:
    case STATUS_NOT_SUPPORTED:
    case STATUS_BAD_FORMAT:
    case STATUS_BAD_RECORD:
    case STATUS_NOT_REQUESTED:
    case STATUS_NOT_APPLICABLE:
    case STATUS_CANCELLED:
    case STATUS_PARTLY_APPLIED:
    // Accepted as well, so that every entry of a RunResult's statuses can be passed here, even
    // after an early stop.
    case kNotReached: return true;
    default: return false;
  }
}

RunResult RunWhole(const support::Frame& original, Heap& heap, support::Frame* output) {
  support::Frame frame = original;
  // The temporary Run is destroyed at the end of this statement, so its engines and face sets are
  // freed before the caller inspects the heap.
  const RunResult result = Run(heap).Go(frame);
  if (output != nullptr) *output = frame;
  return result;
}

EngineConfiguration AllFeatures() {
  EngineConfiguration configuration = support::ConfigurationWith(support::kAllFeatures, 128);
  configuration.skinSmoothingType = 2;
  configuration.catchlightType = 3;
  configuration.eyeshadowType = 2;
  configuration.eyelinerType = 2;
  configuration.mascaraTopType = 2;
  configuration.mascaraBottomType = 1;
  configuration.lipsharpeningType = 1;
  configuration.eyeShadowColor1 = {150, 110, 140};
  configuration.eyeShadowColor2 = {120, 90, 120};
  configuration.eyeShadowColor3 = {200, 170, 180};
  configuration.lipstickColor = {190, 60, 80};
  configuration.liplinerColor = {150, 40, 60};
  configuration.blushColor = {230, 120, 120};
  return configuration;
}

const support::Frame& SamplePortrait() {
  // Built on the first call only. C++ guards the initialisation of a local static, so threads may
  // call this at once, and they share the frame as const.
  static const support::Frame frame(
      support::Crop(Halved(support::LoadSamplePortrait()), kSampleHeadAndShoulders), FORMAT_YUYV);
  return frame;
}

}  // namespace mirel::test
