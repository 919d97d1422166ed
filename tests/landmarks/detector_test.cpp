// The entry table, the detector's operations and what they refuse.
#include <memory>

#include "landmarks/init_shape.h"
#include "landmarks/landmarks.h"
#include "mirel/landmarks.h"
#include "support/portrait.h"
#include "tests/testing.h"
#include "tools/landmarks/landmark_faces.h"

namespace mirel::landmarks {
namespace {

using DetectorPtr = std::unique_ptr<LandmarkDetector, LandmarkDetectorDeleter>;

// Level eyes 80 pixels apart in a box of 200. The mouth is left at its default, and the tests
// below vary one field at a time from here.
constexpr LandmarkFaceRecord kFace = {
    .box = {100, 100, 200, 200}, .firstEye = {160, 160}, .secondEye = {240, 160}, .id = 3};

// Goes through the entry table as a client would. The reset happens whatever the status, so a
// failed call leaves `detector` empty instead of holding an earlier one.
Status Create(Heap* heap, DetectorPtr& detector, LandmarkCreateParams params = {}) {
  LandmarkDetector* created = nullptr;
  const Status status = GetLandmarkEntryTable().createDetector(heap, &params, &created);
  detector.reset(created);
  return status;
}

// Loaded once and kept for the whole run, so the pointer from `image()` stays valid across calls
// and tests.
const support::Frame& SamplePortrait() {
  static const support::Frame frame(support::LoadSamplePortrait(), FORMAT_GRAY8);
  return frame;
}

// The face of the sample portrait.
constexpr LandmarkFaceRecord kSampleFace = {
    .box = {168, 138, 192, 192}, .firstEye = {221, 190}, .secondEye = {305, 187}, .id = 1};

class Detector : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Create(&heap_, detector_), Status::kOk); }

  const LandmarkOps& ops() const { return *detector_->ops; }
  // The record is a copy that dies when this returns. What `getFaceRecord` gives later must
  // therefore be the detector's own.
  Status Add(LandmarkFaceRecord record) { return ops().addFace(detector_.get(), &record); }

  // Declared before the detector, so it is destroyed after it: the detector still has a heap to
  // give its memory back to.
  support::TestHeap heap_;
  DetectorPtr detector_;
};

TEST(LandmarkEntry, DescribesTheLibrary) {
  const LandmarkEntryTable& entry = GetLandmarkEntryTable();
  const LandmarkDescriptor& descriptor = *entry.getDescriptor();
  EXPECT_EQ(descriptor.version, 0x1000bu);
  EXPECT_EQ(descriptor.size, sizeof(LandmarkDescriptor));
  const ImageFormat kAccepted[] = {
      FORMAT_GRAY8, FORMAT_YUV420P, FORMAT_YUV422P, FORMAT_NV12, FORMAT_NV21, FORMAT_YUV444P, 0};
  // Checks the order as well as the members, including the 0 that ends the list.
  for (size_t i = 0; i < std::size(kAccepted); ++i) EXPECT_EQ(descriptor.formats[i], kAccepted[i]);
  EXPECT_EQ(entry.createHeap, &TavCreateHeap);
}

TEST(LandmarkEntry, RefusesBadCreateRecords) {
  DetectorPtr detector;
  support::TestHeap heap;
  LandmarkDetector* untouched = nullptr;
  EXPECT_EQ(GetLandmarkEntryTable().createDetector(&heap, nullptr, &untouched),
            Status::kBadArgument);
  // Only the size differs from the defaults, which are accepted elsewhere, so it alone causes the
  // refusal. A null heap gives a different status from a null record.
  EXPECT_EQ(Create(&heap, detector, {.size = 11}), Status::kBadRecord);
  EXPECT_EQ(Create(nullptr, detector), Status::kFailed);
  EXPECT_EQ(detector, nullptr);
  // `created` is local, so whatever was built is given back before the lambda returns, in failed
  // rounds too.
  test::ExpectSurvivesEachFailedAllocation([](Heap& failing) {
    DetectorPtr created;
    return Create(&failing, created, {.flags = LandmarkCreateParams::kTracking});
  });
}

TEST_F(Detector, RefusesFacesOutOfRangeWithoutOverflowing) {
  struct Case {
    LandmarkFaceRecord record;
    Status status;
  };
  // The eyes end up 3000 pixels apart, which is refused. The next record keeps that distance but
  // sets one eye coordinate to 0; the eyes then no longer count, and the box alone decides.
  LandmarkFaceRecord farEyes = kFace;
  farEyes.secondEye.x = farEyes.firstEye.x + 3000;
  LandmarkFaceRecord boxOnly = farEyes;
  boxOnly.firstEye.y = 0;
  // The widest box taken is 4096; one pixel more is refused.
  LandmarkFaceRecord wide = boxOnly;
  wide.box.width = 4096;
  LandmarkFaceRecord wider = boxOnly;
  wider.box.width = 4097;
  // The eyes are only 100 pixels apart, so the distance is fine; it is the position that is out of
  // range, and sums or differences with it could overflow.
  LandmarkFaceRecord extreme = kFace;
  extreme.firstEye = {INT32_MIN, INT32_MIN};
  extreme.secondEye = {INT32_MIN + 100, INT32_MIN};
  // Adding the width of 200 to this left edge would pass INT32_MAX.
  LandmarkFaceRecord extremeBox = boxOnly;
  extremeBox.box.x = INT32_MAX - 10;
  LandmarkFaceRecord extremeMouth = kFace;
  extremeMouth.mouth = {INT32_MAX, INT32_MAX};
  LandmarkFaceRecord badSize = kFace;
  badSize.size = 56;
  for (const Case& c : {Case{farEyes, kFaceOutOfRange},
                        {boxOnly, Status::kOk},
                        {wide, Status::kOk},
                        {wider, kFaceOutOfRange},
                        {extreme, kFaceOutOfRange},
                        {extremeBox, kFaceOutOfRange},
                        {extremeMouth, kFaceOutOfRange},
                        {badSize, Status::kBadRecord}}) {
    EXPECT_EQ(Add(c.record), c.status) << c.record.box << " " << c.record.secondEye;
  }
  // Only `boxOnly` and `wide` were taken. They share id 3 and still count as two faces, and the
  // refused records leave nothing behind.
  EXPECT_EQ(ops().getFaceCount(detector_.get()), 2u);
  EXPECT_EQ(ops().addFace(detector_.get(), nullptr), Status::kBadArgument);
}

TEST_F(Detector, KeepsARecordOfEachFace) {
  LandmarkFaceRecord turned = kFace;
  turned.roll = 181;
  turned.id = 8;
  LandmarkFaceRecord other = kFace;
  other.roll = -179;
  ASSERT_EQ(Add(turned), Status::kOk);
  ASSERT_EQ(Add(other), Status::kOk);
  // A roll beyond half a turn is replaced by 0, not wrapped: 181 becomes 0, while -179 is kept.
  EXPECT_EQ(ops().getFaceRecord(detector_.get(), 0)->roll, 0);
  EXPECT_EQ(ops().getFaceRecord(detector_.get(), 1)->roll, -179);
  EXPECT_EQ(ops().getFaceRecord(detector_.get(), 2), nullptr);
  EXPECT_EQ(ops().getFaceRecord(detector_.get(), -1), nullptr);
  EXPECT_EQ(ops().findFace(detector_.get(), 8), 0);
  EXPECT_EQ(ops().findFace(detector_.get(), 3), 1);
  EXPECT_EQ(ops().findFace(detector_.get(), 4), -1);
  // A null detector gives -4, distinct from the -1 of an id that is not there.
  EXPECT_EQ(ops().findFace(nullptr, 4), -4);

  // Both outputs start with other values, so that the checks show the failed call clearing them.
  const Point* points = &kFace.mouth;
  uint32_t count = 7;
  EXPECT_EQ(ops().getLandmarks(detector_.get(), 2, &points, &count), kNoSuchFace);
  EXPECT_EQ(points, nullptr);
  EXPECT_EQ(count, 0u);
  // An index past the last face and a negative one have different statuses.
  EXPECT_EQ(ops().getLandmarks(detector_.get(), -1, &points, &count), Status::kBadArgument);
  EXPECT_EQ(ops().getFaceInfo(detector_.get(), 2, nullptr, nullptr, nullptr), kNoSuchFace);
}

// A new node costs one request of the heap; a recycled one costs none.
TEST(LandmarkNodes, AreRecycledInHistoryOrderOrByIdAndForgottenThirtyFramesAfterTheirLast) {
  // Counts the heap requests that one `addFace` makes, which tells whether it took a recycled
  // node.
  const auto requestsToAdd = [](DetectorPtr& detector, support::TestHeap& heap, int32_t id) {
    LandmarkFaceRecord record = kFace;
    record.id = id;
    const int before = heap.requests();
    EXPECT_EQ(detector->ops->addFace(detector.get(), &record), Status::kOk);
    return heap.requests() - before;
  };
  {
    support::TestHeap heap;
    DetectorPtr detector;
    ASSERT_EQ(Create(&heap, detector), Status::kOk);
    EXPECT_EQ(requestsToAdd(detector, heap, 3), 1);
    // Ending the frame moves the node of id 3 to the history. Id 9 takes it from there, so the
    // history is empty when id 3 comes back and needs a new node.
    detector->ops->endFrame(detector.get());
    EXPECT_EQ(requestsToAdd(detector, heap, 9), 0);  // Whatever its id.
    EXPECT_EQ(requestsToAdd(detector, heap, 3), 1);
  }
  // Id 5 is seen once, then only id 6. After 28 frames without it, its node is still found by id
  // and costs nothing; after 29, its own frame makes thirty, the node is gone and a new one is
  // requested.
  for (const int framesWithout : {28, 29}) {
    support::TestHeap heap;
    DetectorPtr detector;
    ASSERT_EQ(Create(&heap, detector, {.flags = LandmarkCreateParams::kTracking}), Status::kOk);
    requestsToAdd(detector, heap, 5);
    detector->ops->endFrame(detector.get());
    for (int frame = 0; frame < framesWithout; ++frame) {
      requestsToAdd(detector, heap, 6);
      detector->ops->endFrame(detector.get());
    }
    EXPECT_EQ(requestsToAdd(detector, heap, 5), framesWithout < 29 ? 0 : 1) << framesWithout;
  }
}

TEST(LandmarkResults, RoundHalvesAwayFromZeroAndMeasureAnglesExactlyOnTheAxes) {
  // Points have ten fractional bits: 1536 is 1.5 and rounds to 2, 1535 is just below and rounds to
  // 1.
  EXPECT_EQ(RoundToPixel({-1536, 1536}), (Point{-2, 2}));
  EXPECT_EQ(RoundToPixel({-1535, 1535}), (Point{-1, 1}));
  // A full turn is 360 * 128 = 46080. The fraction is dropped first and whole degrees above 180
  // then lose 360: 46079 gives 359, hence -1.
  EXPECT_EQ(RollInDegrees(46079), -1);
  EXPECT_EQ(RollInDegrees(180 * 128 + 127), 180);
  EXPECT_EQ(RollInDegrees(181 * 128), -179);

  // Eye lines in 1/128 degree, clockwise as the image shows them.
  EXPECT_EQ(LandmarkAtan2({1, 0}), 0);
  EXPECT_EQ(LandmarkAtan2({0, 1}), 11520);
  EXPECT_EQ(LandmarkAtan2({-1, 0}), 23040);
  EXPECT_EQ(LandmarkAtan2({0, -1}), 34560);
  EXPECT_NEAR(LandmarkAtan2({1, 1}), 5760, 8);
  // The angle is about 0.57 degrees short of a full turn, or 73 units; it is given as nearly
  // 46080, not as a negative number.
  EXPECT_NEAR(LandmarkAtan2({100, -1}), 46080 - 73, 8);
}

TEST_F(Detector, ReadsOnlyTheLumaOfTheFormatsItAccepts) {
  const support::Picture picture = support::LoadSamplePortrait();
  ASSERT_EQ(Add(kSampleFace), Status::kOk);
  // The temporary frame lives until the end of the full expression, so its image is valid during
  // the call.
  EXPECT_EQ(
      ops().detectLandmarks(detector_.get(), support::Frame(picture, FORMAT_YUV422SP).image()),
      Status::kBadFormat);
  // Neither refusal uses up the frame: the face added above is still there for the next detection.
  EXPECT_EQ(ops().detectLandmarks(detector_.get(), nullptr), Status::kBadArgument);

  ASSERT_EQ(ops().detectLandmarks(detector_.get(), SamplePortrait().image()), Status::kOk);
  const Point* grey = nullptr;
  ASSERT_EQ(ops().getLandmarks(detector_.get(), 0, &grey, nullptr), Status::kOk);
  // Copied, because the pointer leads into the detector, where the next face starts a new frame.
  const std::vector<Point> fromGrey(grey, grey + kPointCount);

  ASSERT_EQ(Add(kSampleFace), Status::kOk);  // Closes the frame.
  EXPECT_EQ(ops().getFaceCount(detector_.get()), 1u);
  const support::Frame nv21(picture, FORMAT_NV21, /*padding=*/5);
  ASSERT_EQ(ops().detectLandmarks(detector_.get(), nv21.image()), Status::kOk);
  const Point* points = nullptr;
  ASSERT_EQ(ops().getLandmarks(detector_.get(), 0, &points, nullptr), Status::kOk);
  EXPECT_EQ(std::vector<Point>(points, points + kPointCount), fromGrey);
}

TEST_F(Detector, PlacesAFaceOutsideTheImageOnBlack) {
  LandmarkFaceRecord outside = kSampleFace;
  outside.box.x += 3000;
  outside.firstEye.x += 3000;
  outside.secondEye.x += 3000;
  outside.mouth = {3263, 300};
  ASSERT_EQ(Add(outside), Status::kOk);
  ASSERT_EQ(ops().detectLandmarks(detector_.get(), SamplePortrait().image()), Status::kOk);
  const Point* points = nullptr;
  // Any status but this one will do, since a face on black need not count as well found. Its
  // points must be there all the same.
  ASSERT_NE(ops().getLandmarks(detector_.get(), 0, &points, nullptr), kNoSuchFace);
  for (int i = 0; i < kPointCount; ++i) {
    // The box is centred on x = 3168 + 96 = 3264, and points may lie up to 192 pixels to either
    // side.
    EXPECT_NEAR(points[i].x, outside.box.x + outside.box.width / 2, outside.box.width) << i;
  }
}

// An empty frame is no error, neither to detect in nor to end.
TEST_F(Detector, DetectsNothingWithoutFaces) {
  EXPECT_EQ(ops().detectLandmarks(detector_.get(), SamplePortrait().image()), Status::kOk);
  ops().endFrame(detector_.get());
  EXPECT_EQ(ops().getFaceCount(detector_.get()), 0u);
}

TEST(DetectLandmarks, SurvivesEachFailedAllocation) {
  for (const bool tracking : {false, true}) {
    test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
      DetectorPtr detector;
      MIREL_TRY(
          Create(&heap, detector, {.flags = tracking ? LandmarkCreateParams::kTracking : 0u}));
      // Without a first eye this face starts from its box, so the failures also reach that way
      // into the fit.
      LandmarkFaceRecord boxOnly = kSampleFace;
      boxOnly.firstEye = {};
      MIREL_TRY(detector->ops->addFace(detector.get(), &kSampleFace));
      MIREL_TRY(detector->ops->addFace(detector.get(), &boxOnly));
      return detector->ops->detectLandmarks(detector.get(), SamplePortrait().image());
    });
  }
}

TEST(DetectLandmarks, WorksInsideItsOwnBufferHeap) {
  std::vector<std::byte> buffer(1 << 20);
  Heap* heap = nullptr;
  // Starting one byte into the buffer makes the heap cope with an unaligned start.
  ASSERT_EQ(TavCreateHeap(buffer.data() + 1, buffer.size() - 1, &heap), STATUS_OK);
  {
    // The scope ends the detector before the heap is examined and destroyed; a detector outliving
    // its heap would free into a dead one.
    DetectorPtr detector;
    ASSERT_EQ(Create(heap, detector), Status::kOk);
    ASSERT_EQ(detector->ops->addFace(detector.get(), &kSampleFace), Status::kOk);
    ASSERT_EQ(detector->ops->detectLandmarks(detector.get(), SamplePortrait().image()),
              Status::kOk);
    const Point* points = nullptr;
    ASSERT_EQ(detector->ops->getLandmarks(detector.get(), 0, &points, nullptr), Status::kOk);
    EXPECT_NEAR(points[15].x, kSampleFace.firstEye.x, 40);
  }
  // Everything went back: the heap's one free block takes the whole buffer again.
  EXPECT_NE(HeapAlloc(*heap, static_cast<uint32_t>(buffer.size()) - 64), nullptr);
  HeapDestroy(*heap);
}

}  // namespace
}  // namespace mirel::landmarks
