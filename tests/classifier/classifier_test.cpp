// The classifier through its tables, and through the engine's step.
#include "classifier/classifier.h"

#include <random>

#include "engine/faces.h"
#include "engine/requests.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel::classifier {
namespace {

using support::Frame;

constexpr ClassifierFace kSampleFace = {
    .rect = {168, 138, 192, 192}, .eyes = {{221, 190}, {305, 187}}, .id = 7};

const Frame& SamplePortrait() {
  // Grey, because the classifier refuses colour, and with padded rows, so the width can't be taken
  // for the stride.
  static const Frame frame(support::LoadSamplePortrait(), FORMAT_GRAY8, /*padding=*/3);
  return frame;
}

Status Create(Heap* heap, ClassifierPtr& instance) {
  ClassifierInstance* created = nullptr;
  const Status status = GetClassifierEntry()->table->create(nullptr, heap, &created);
  // Runs whatever the status, so a failed create also releases the instance that was held before.
  instance.reset(created);
  return status;
}

class Classifier : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Create(&heap_, instance_), Status::kOk); }

  Status Set(ClassifierParams params) {
    return instance_->ops->setParams(instance_.get(), &params);
  }

  Status Classify(std::vector<ClassifierFace> faces,
                  const EngineImage* image = SamplePortrait().image()) {
    // Classifying moves the eyes in the list it is given, so the faces are kept for tests to look
    // at afterwards.
    faces_ = std::move(faces);
    return instance_->ops->classify(instance_.get(), 3, faces_.data(), faces_.size(), image);
  }

  // The class, or the error.
  int Age(uint32_t index) {
    // 99 marks both outputs so that a failed call can be seen to leave them alone. Errors are
    // negative and can't be mistaken for a class.
    uint32_t ageClass = 99;
    uint32_t confidence = 99;
    const Status status =
        instance_->ops->getAgeResult(instance_.get(), index, &ageClass, &confidence);
    EXPECT_TRUE(status == Status::kOk || (ageClass == 99 && confidence == 99));
    return status == Status::kOk ? static_cast<int>(ageClass) : ToCode(status);
  }

  // Tells whether the latest call classified the face; Age may still give a class kept from an
  // earlier frame.
  bool WasClassified(uint32_t index) {
    uint32_t status = 0;
    EXPECT_EQ(GetResultStatus(instance_.get(), index, &status), Status::kOk);
    return status == 1;
  }

  uint32_t FramesSeen(uint32_t index) { return instance_->results[index].historyIndex; }

  support::TestHeap heap_;
  ClassifierPtr instance_;
  std::vector<ClassifierFace> faces_;
};

TEST_F(Classifier, OffersNoHeapAndLeavesTheCallersAlone) {
  const ClassifierEntryTable& table = *GetClassifierEntry()->table;
  EXPECT_EQ(table.getDescriptor()->version, 0x0100182cu);
  Heap* heap = &heap_;
  EXPECT_EQ(table.createHeap(0, 0, 0, &heap), Status::kNotSupported);
  EXPECT_EQ(heap, nullptr);
  EXPECT_EQ(table.create(nullptr, &heap_, nullptr), Status::kBadArgument);
  EXPECT_EQ(instance_->ops->notSupported(instance_.get(), 1), Status::kNotSupported);
  // Also drops the fixture's instance, so the count that follows covers its release as well as its
  // creation.
  EXPECT_EQ(Create(nullptr, instance_), Status::kFailed);
  EXPECT_EQ(heap_.destroyCalls(), 0);
}

TEST_F(Classifier, BadOrOversizedParametersLeaveNoCapacity) {
  // The fourth row is 17043522 times 252 bytes, or 4294967544. Held in 32 bits that would wrap to
  // 248, which could well be allocated, so the overflow has to be noticed before the heap is
  // asked.
  const std::pair<ClassifierParams, Status> cases[] = {
      {{12, 0, ClassifierMode::kStartAfresh}, Status::kOk},
      {{16, 5, ClassifierMode::kStartAfresh}, Status::kBadArgument},
      {{12, 5, ClassifierMode{2}}, Status::kBadArgument},
      {{12, 17043522, ClassifierMode::kStartAfresh}, Status::kOutOfMemory},  // 2^32 + 248 bytes.
      {{12, 1u << 31, ClassifierMode::kStartAfresh}, Status::kOutOfMemory}};
  for (const auto& [params, status] : cases) {
    // Each row starts from working parameters with a result, so it shows that the new ones take
    // both away, even when a capacity of 0 is accepted.
    ASSERT_EQ(Set({.capacity = 2}), Status::kOk);
    EXPECT_EQ(Age(0), -4) << "parameters discard the results";
    ASSERT_EQ(Classify({kSampleFace}), Status::kOk);
    EXPECT_EQ(Set(params), status) << params.capacity;
    EXPECT_EQ(Age(0), -1);
    EXPECT_EQ(Classify({kSampleFace}), Status::kFailed);
  }
}

TEST_F(Classifier, ChecksTheImageAndTheCount) {
  const Frame colour(support::Picture(64, 64));
  // Copies the description, not the pixels. A stride of 100 is shorter than a row, since the
  // sample face alone is 192 wide.
  EngineImage shortRows = *SamplePortrait().image();
  shortRows.planes[0].stride = 100;
  ASSERT_EQ(Classify({kSampleFace}), Status::kOk);
  EXPECT_EQ(Classify({kSampleFace}, nullptr), Status::kBadArgument);
  EXPECT_EQ(Classify({kSampleFace}, &shortRows), Status::kBadArgument);
  EXPECT_EQ(Classify({kSampleFace}, colour.image()), Status::kNotSupported);
  EXPECT_GT(Age(0), 0) << "the last results stay";
  EXPECT_EQ(Age(1), -4);
  // A bad image leaves the earlier results, but a list that is too long discards them.
  EXPECT_EQ(Classify(std::vector(21, kSampleFace)), Status::kBadArgument);
  EXPECT_EQ(Age(0), -4);
  EXPECT_EQ(Classify({}), Status::kOk);
}

TEST_F(Classifier, RefinesAndClassifiesOnlyFacesWithUsableEyes) {
  // An eye at column 0, two eyes in one place, and two whose distance of 2^32 - 1 does not fit in
  // 32 signed bits.
  const EyePair unusable[] = {
      {{0, 190}, {305, 187}}, {{221, 190}, {221, 190}}, {{INT32_MIN, 5}, {INT32_MAX, 5}}};
  for (const EyePair& eyes : unusable) {
    ASSERT_EQ(Classify({{.rect = kSampleFace.rect, .eyes = eyes, .id = 1}, kSampleFace}),
              Status::kOk);
    EXPECT_FALSE(WasClassified(0));
    EXPECT_EQ(Age(0), 0);
    EXPECT_EQ(faces_[0].eyes.right, eyes.right);
    EXPECT_TRUE(WasClassified(1));
    EXPECT_NE(faces_[1].eyes.left, kSampleFace.eyes.left);
  }
}

TEST_F(Classifier, HistoryFollowsAFaceByIdOrByPlace) {
  ASSERT_EQ(Set({.capacity = 2, .mode = ClassifierMode::kKeepHistory}), Status::kOk);
  ClassifierFace face = kSampleFace;
  ClassifierFace other = {.rect = {0, 0, 192, 192}, .eyes = kSampleFace.eyes, .id = 3};
  ASSERT_EQ(Classify({face}), Status::kOk);
  // The id stays 7 while the face moves and changes its index, so the id alone can link it to its
  // history.
  face.rect.x += 100;
  ASSERT_EQ(Classify({other, face}), Status::kOk);
  EXPECT_EQ(FramesSeen(0), 1u);
  EXPECT_EQ(FramesSeen(1), 2u) << "the same id, elsewhere";

  face.id = 8;
  face.rect.x += 36;  // 81% in common.
  other.id = 4;
  // Shifts of 36 and 37 lie on either side of the limit: 156 of 192 columns shared is 81.25% and
  // counts as the same place, 155 is 80.7% and does not. The ids are new, so place decides.
  other.rect.x += 37;
  ASSERT_EQ(Classify({face, other}), Status::kOk);
  EXPECT_EQ(FramesSeen(0), 3u) << "a new id in nearly the same place";
  EXPECT_EQ(FramesSeen(1), 1u);

  const int age = Age(0);
  // Without eyes there is nothing new to classify, so the class from the history is given again.
  face.eyes = {};
  ASSERT_EQ(Classify({face}), Status::kOk);
  EXPECT_FALSE(WasClassified(0));
  EXPECT_EQ(Age(0), age);
  ASSERT_EQ(Classify({other}), Status::kOk);
  EXPECT_EQ(FramesSeen(0), 1u) << "a face that left is forgotten";
}

TEST_F(Classifier, SurvivesWildFaces) {
  const Frame small(support::Picture(40, 30, {90, 90, 90}), FORMAT_GRAY8);
  std::mt19937 random(1);
  const auto wild = [&] {
    const auto any = static_cast<int32_t>(random());
    // From near the edges of the 40 by 30 frame, through plausible sizes of 8 to 23, to the full
    // 32-bit range.
    const int32_t values[] = {any % 45, any % 45, (any & 15) + 8, (any & 15) + 8, any >> 15, any};
    return values[random() % std::size(values)];
  };
  ASSERT_EQ(Set({.capacity = 3, .mode = ClassifierMode::kKeepHistory}), Status::kOk);
  for (int round = 0; round < 1000; ++round) {
    std::vector<ClassifierFace> faces(3);
    for (ClassifierFace& face : faces) {
      face.rect = {wild(), wild(), wild(), wild()};
      face.eyes = {{wild(), wild()}, {wild(), wild()}};
      face.id = random() % 5;
    }
    const Status status = Classify(faces, small.image());
    ASSERT_TRUE(status == Status::kOk || status == Status::kFailed) << status;
  }
}

TEST(ClassifyFaces, StoresTheSameClassesFromEveryFormatAndSize) {
  REQUIRE_PHOTOGRAPHS();
  const struct {
    const char* name;
    double scale;
    ImageFormat format;
    int gender;
  } cases[] = {{"001-smiling", 0.3, FORMAT_NV21, GENDER_FEMALE},
               {"001-smiling", 0.6, FORMAT_UYVY, GENDER_FEMALE},
               {"004-neutral", 0.3, FORMAT_YUV444, GENDER_MALE},
               {"004-neutral", 0.6, FORMAT_GRAY8, GENDER_MALE}};
  EngineObject engine(DefaultHeap());
  for (const auto& [name, scale, format, gender] : cases) {
    const auto picture = support::LoadStudio(name).Transformed(scale);
    const Frame frame(picture.picture, format);
    std::array<Point, kInternalPointCount> points = {};
    std::array<EngineFace, 2> faces;
    faces.fill(DetectedFace(picture.faces[0], 1, frame.width(), frame.height()));
    faces[1].id = 2;
    faces[1].internalPoints = points.data();
    // Places the classes behind the face points, in the last entry of the array.
    faces[1].pointCount = FACE_POINT_COUNT;
    ASSERT_EQ(ClassifyFaces(engine, *frame.image(), faces), Status::kOk);
    EXPECT_EQ(points.back(), (Point{AGE_ADULT, gender})) << support::FormatName(format);
  }
}

TEST(ClassifyFaces, ChangesNoFaceWhenItFails) {
  Point classes = {-1, -1};
  EngineFace face = {.id = 1,
                     .rect = kSampleFace.rect,
                     .leftEye = kSampleFace.eyes.left,
                     .rightEye = kSampleFace.eyes.right,
                     .internalPoints = &classes};
  EngineObject engine(DefaultHeap());
  std::vector crowd(101, face);
  const Frame rgb(support::Picture(64, 64), FORMAT_RGB24);
  EXPECT_EQ(ClassifyFaces(engine, *SamplePortrait().image(), crowd), Status::kBadArgument);
  EXPECT_EQ(ClassifyFaces(engine, *rgb.image(), {&face, 1}), Status::kNotSupported);
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    // Runs at the start of each attempt, so it checks that the failed one before wrote nothing.
    // The attempt that succeeds is the last, and its class is checked after the helper returns.
    EXPECT_EQ(classes, (Point{-1, -1}));
    EngineObject failing(heap);
    return ClassifyFaces(failing, *SamplePortrait().image(), {&face, 1});
  });
  EXPECT_GT(classes.x, 0);
}

}  // namespace
}  // namespace mirel::classifier
