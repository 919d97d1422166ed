// The detector object: creation, parameters, the table of operations and the primary face.
#include "detector/detector.h"

#include <cstddef>
#include <vector>

#include "base/geometry.h"
#include "tests/testing.h"

namespace mirel::detector {
namespace {

struct Created {
  int32_t status = 0;
  FaceDetector* detector = nullptr;

  // Dereferences the pointer, so it may be called only after a creation that gave a detector, not
  // on null or on the 0x1 marker.
  FaceDetectorObject& object() const { return ObjectOf(*detector); }
};

Created Create(Heap& heap, const FaceDetectorParams* params) {
  Created created;
  created.detector = reinterpret_cast<FaceDetector*>(0x1);  // Shows whether it was written.
  created.status = HyDetectorCreate(&heap, params, &created.detector);
  return created;
}

// The size covers the whole record, so the zeros in it count as given values. A shorter size would
// leave the later fields unread.
FaceDetectorParams Params(uint32_t flags = 0) {
  FaceDetectorParams params = {};
  params.size = sizeof(params);
  params.flags = flags;
  return params;
}

struct Entry {
  int angle;
  int view;
  friend bool operator==(Entry, Entry) = default;
  friend std::ostream& operator<<(std::ostream& out, Entry e) {
    return out << '(' << e.angle << ", " << e.view << ')';
  }
};

// Joins the two parallel arrays up to count and keeps their order, which the tests compare as well
// as the contents.
std::vector<Entry> EntriesOf(const FaceDetectorObject& detector) {
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < detector.scanList.count; ++i) {
    entries.push_back({detector.scanList.angles[i], detector.scanList.views[i]});
  }
  return entries;
}

class Detector : public testing::Test {
 protected:
  // The fixture owns what Make returns, so a test must not destroy it. This runs before the
  // members go, while heap_ can still take the blocks back.
  void TearDown() override {
    for (FaceDetector* detector : made_) detector->ops->destroy(detector);
  }

  // For creations that give a detector, whatever their status. A wrong status is only reported,
  // and the object is dereferenced all the same.
  FaceDetectorObject& Make(const FaceDetectorParams* params, int32_t expected = STATUS_OK) {
    const Created created = Create(heap_, params);
    EXPECT_EQ(created.status, expected);
    made_.push_back(created.detector);
    return created.object();
  }

  support::TestHeap heap_;
  std::vector<FaceDetector*> made_;
};

TEST_F(Detector, DefaultsToStillModeWithTheUprightAngles) {
  const FaceDetectorObject& detector = Make(nullptr);
  EXPECT_EQ(detector.flags, 0u);
  const std::vector<Entry> expected = {{0, 0},   {90, 0}, {-90, 0}, {45, 0},
                                       {-45, 0}, {0, 45}, {0, 90}};
  EXPECT_EQ(EntriesOf(detector), expected);
  // Seven entries but five angles: 0, 90, -90, 45 and -45. The two side views repeat angle 0.
  EXPECT_EQ(detector.scanList.distinctAngles, 5u);
  EXPECT_EQ(detector.effective.scanWidth, 100u);
  EXPECT_EQ(detector.requested.maxFaces, kNoFaceLimit);
  EXPECT_EQ(detector.window.angle, -1);
  EXPECT_EQ(detector.ops->getVersion(), 0x1001eu);
}

TEST_F(Detector, BuildsTheScanListFromFlagsAndAngles) {
  // 8191 ends a list. These twelve angles make fourteen entries, because the side views 45 and 90
  // follow at angle 0.
  const int16_t engine[] = {0, 90, -90, 30, -30, 60, -60, 45, -45, 135, -135, 180, 8191};
  const int16_t repeated[] = {0, 0, 0, 8191};
  // Without a list the flags choose the angles: 0x20 leaves out 90 and -90, and 0x28000 leaves out
  // the side views. A given list is taken as it stands, so 0x822, which contains 0x20, still scans
  // 90 and -90.
  const struct {
    uint32_t flags;
    const int16_t* angles;
    std::vector<Entry> entries;
  } cases[] = {
      {0x822,
       engine,
       {{0, 0},
        {90, 0},
        {-90, 0},
        {30, 0},
        {-30, 0},
        {60, 0},
        {-60, 0},
        {45, 0},
        {-45, 0},
        {135, 0},
        {-135, 0},
        {180, 0},
        {0, 45},
        {0, 90}}},
      {0, repeated, {{0, 0}, {0, 0}, {0, 0}, {0, 45}, {0, 90}}},
      {0x20, nullptr, {{0, 0}, {45, 0}, {-45, 0}, {0, 45}, {0, 90}}},
      {0x28000, nullptr, {{0, 0}, {90, 0}, {-90, 0}, {45, 0}, {-45, 0}}},
      // Video puts the side views first, after a leading upright entry.
      {0x1,
       nullptr,
       {{0, 0},
        {0, 45},
        {0, 90},
        {0, 0},
        {90, 0},
        {0, 0},
        {-90, 0},
        {0, 0},
        {45, 0},
        {0, 0},
        {-45, 0}}},
      {0x28001, nullptr, {{0, 0}, {90, 0}, {0, 0}, {-90, 0}, {0, 0}, {45, 0}, {0, 0}, {-45, 0}}},
  };
  // In the video cases an upright entry comes before each turned angle. Four turned angles make
  // eight entries, and the three leading ones of flags 0x1 bring them to eleven.
  for (const auto& c : cases) {
    FaceDetectorParams params = Params(c.flags);
    params.angles = c.angles;
    EXPECT_EQ(EntriesOf(Make(&params)), c.entries) << "flags " << c.flags;
  }
  FaceDetectorParams params = Params();
  params.angles = repeated;
  // Repeats stay in the scan list as three entries but count as one distinct angle.
  EXPECT_EQ(Make(&params).scanList.distinctAngles, 1u);
}

TEST_F(Detector, RefusesBadRecordsAndLeavesNothingBehind) {
  const int16_t empty[] = {8191};
  const int16_t unsupported[] = {0, 10, 8191};
  // 180 is accepted in the engine's list above, but -180 is not taken as the same angle.
  const int16_t minus180[] = {-180, 8191};
  const struct {
    FaceDetectorParams params;
    int32_t status;
    // False for the two bad sizes alone: they are refused before the output pointer is touched,
    // while the later refusals leave null in it.
    bool outWritten;
  } cases[] = {
      {{.size = 0}, STATUS_BAD_ARGUMENT, false},
      {{.size = 8192}, STATUS_BAD_ARGUMENT, false},
      {{.size = sizeof(FaceDetectorParams), .angles = empty}, STATUS_BAD_ARGUMENT, true},
      {{.size = sizeof(FaceDetectorParams), .angles = unsupported}, STATUS_NOT_SUPPORTED, true},
      {{.size = sizeof(FaceDetectorParams), .angles = minus180}, STATUS_NOT_SUPPORTED, true},
      {{.size = 8, .flags = 0x400}, STATUS_NOT_SUPPORTED, true},
      {{.size = 24, .scanWidth = 101}, STATUS_BAD_ARGUMENT, true},
      {{.size = offsetof(FaceDetectorParams, trackingSmoothing) + 4, .trackingSmoothing = 101},
       STATUS_BAD_ARGUMENT,
       true},
      {{.size = offsetof(FaceDetectorParams, sensitivity) + 4, .sensitivity = 101},
       STATUS_BAD_ARGUMENT,
       true},
      {{.size = sizeof(FaceDetectorParams), .speed = -101}, STATUS_BAD_ARGUMENT, true},
  };
  for (const auto& c : cases) {
    const Created created = Create(heap_, &c.params);
    EXPECT_EQ(created.status, c.status) << "size " << c.params.size;
    EXPECT_EQ(created.detector == reinterpret_cast<FaceDetector*>(0x1), !c.outWritten);
    if (c.outWritten) {
      EXPECT_EQ(created.detector, nullptr);
    }
  }
  // Counted before the last creation below, which succeeds and keeps its blocks until TearDown.
  // Some refusals come late, so whatever was allocated by then must have been given back.
  EXPECT_EQ(heap_.liveBlocks(), 0u);

  FaceDetector* detector = nullptr;
  EXPECT_EQ(HyDetectorCreate(nullptr, nullptr, &detector), STATUS_FAILED);
  EXPECT_EQ(HyDetectorCreate(&heap_, nullptr, nullptr), STATUS_BAD_ARGUMENT);
  // One less than the refused 8192, so the two together pin the limit.
  const FaceDetectorParams largest = {.size = 8191};
  Make(&largest);
}

TEST_F(Detector, ClampsAndScalesWhatItReads) {
  FaceDetectorParams params = Params();
  params.minFace = 40;
  params.maxFace = 30;
  params.sensitivity = 100;
  params.framesPerFullScan = 7;
  const FaceDetectorObject& still = Make(&params);
  // A minimum of 40 above a maximum of 30 sets both effective limits to 0.
  EXPECT_EQ(still.effective.minFace, 0u);
  EXPECT_EQ(still.effective.maxFace, 0u);
  // Positive values are scaled by 128 / 100, so 100 becomes 128. Negative ones are kept, as the
  // -100 below shows.
  EXPECT_EQ(still.window.sensitivity, 128);
  // Still mode turns the requested 7 into 1. The hold limit, left at 0 in this record, takes the 7
  // instead.
  EXPECT_EQ(still.effective.framesPerFullScan, 1u);
  EXPECT_EQ(still.requested.videoHoldLimit, 7);

  params.sensitivity = -100;
  params.flags = DETECTOR_FLAG_VIDEO;
  params.framesPerFullScan = 0;
  params.videoHoldLimit = 40;
  const FaceDetectorObject& video = Make(&params);
  EXPECT_EQ(video.window.sensitivity, -100);
  // In video mode a request of 0 becomes 5, and the hold limit of 40 is cut to 30.
  EXPECT_EQ(video.effective.framesPerFullScan, 5u);
  EXPECT_EQ(video.effective.workPercent, 100u);
  EXPECT_EQ(video.requested.videoHoldLimit, 30);
  EXPECT_EQ(video.requested.minFramesPerFullScan, 0u);  // The record's +32 is 0.

  // The record ends with maxFaces, which is 0 and comes out as no limit. Status 1 is not a refusal
  // here: a detector comes with it.
  params = {.size = offsetof(FaceDetectorParams, maxFaces) + 4, .flags = 0x100};
  FaceDetectorObject& one = Make(&params, 1);
  EXPECT_EQ(one.requested.maxFaces, kNoFaceLimit);
}

TEST_F(Detector, KeepsTheEarlierParametersWhenARecordIsRefused) {
  FaceDetectorParams params = Params(DETECTOR_FLAG_COLOUR);
  params.minFace = 30;
  params.sensitivity = 50;
  FaceDetectorObject& detector = Make(&params);
  ASSERT_EQ(detector.window.sensitivity, 64);

  FaceDetectorParams refused = Params(DETECTOR_FLAG_EYES);
  refused.minFace = 60;
  refused.sensitivity = 100;
  // The one field out of range. The flags, the minimum and the sensitivity beside it are valid,
  // yet none of them may be applied, so a caller never gets half a record.
  refused.speed = 200;
  EXPECT_EQ(detector.ops->setParameters(&detector, &refused), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(detector.flags, uint32_t{DETECTOR_FLAG_COLOUR});
  EXPECT_EQ(detector.requested.minFace, 30u);
  EXPECT_EQ(detector.window.sensitivity, 64);

  // A short record keeps the fields it does not cover, and a kept sensitivity is not scaled again.
  const FaceDetectorParams shortRecord = {.size = 12, .flags = DETECTOR_FLAG_EYES, .minFace = 20};
  EXPECT_EQ(detector.ops->setParameters(&detector, &shortRecord), STATUS_OK);
  EXPECT_EQ(detector.flags, uint32_t{DETECTOR_FLAG_EYES});
  EXPECT_EQ(detector.requested.minFace, 20u);
  // Scaling the kept 64 once more would give 81.
  EXPECT_EQ(detector.window.sensitivity, 64);
  EXPECT_EQ(detector.ops->setParameters(&detector, nullptr), STATUS_OK);
}

TEST_F(Detector, FreezesTheModeFlagsAfterTheFirstFrame) {
  FaceDetectorObject& detector = Make(nullptr);
  // Stands in for a prepared frame, after which the mode can no longer change.
  detector.frameCounter = 1;
  const FaceDetectorParams toVideo = Params(DETECTOR_FLAG_VIDEO | DETECTOR_FLAG_EYES);
  // The answer is STATUS_OK although the whole flag change is dropped, the eyes flag included. A
  // caller cannot tell from the status; the same eyes flag without the video flag is taken below.
  EXPECT_EQ(detector.ops->setParameters(&detector, &toVideo), STATUS_OK);
  EXPECT_EQ(detector.flags, 0u);
  const FaceDetectorParams eyes = Params(DETECTOR_FLAG_EYES);
  EXPECT_EQ(detector.ops->setParameters(&detector, &eyes), STATUS_OK);
  EXPECT_EQ(detector.flags, uint32_t{DETECTOR_FLAG_EYES});
}

TEST_F(Detector, AnswersTheSmallOperations) {
  FaceDetectorObject& detector = Make(nullptr);
  uint32_t out = 7;
  EXPECT_EQ(detector.ops->unsupportedQuery(&detector, 3, &out), STATUS_NOT_SUPPORTED);
  // The output is cleared even though the query is refused, so the 7 does not survive.
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(detector.ops->setPrimaryFaceMode(&detector, 1), STATUS_NOT_SUPPORTED);
  // Mode 1 is noted in modeChanged although the answer is not supported, and mode 0 clears the
  // note again.
  EXPECT_EQ(detector.primary.modeChanged, 1u);
  EXPECT_EQ(detector.ops->setPrimaryFaceMode(&detector, 3), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(detector.ops->setPrimaryFaceMode(&detector, 0), STATUS_OK);
  EXPECT_EQ(detector.primary.modeChanged, 0u);
  EXPECT_EQ(detector.ops->nextFace(&detector, nullptr), nullptr);
  EXPECT_EQ(detector.ops->getPrimaryFace(&detector), nullptr);
}

// Faces linked by hand, as the scan would leave them.
FaceRecord& AddFace(FaceDetectorObject& detector, Rect box, int32_t confidence, uint32_t id) {
  FaceRecord* face = AllocateFace(*detector.heap);
  EXPECT_NE(face, nullptr);
  face->track.outputBox = face->workingBox = box;
  face->face.confidence = confidence;
  face->face.id = id;
  // A leftover value, so that the publishing test can see it cleared to 0.
  face->face.quality[2] = 9;
  LinkAtTail(detector.faces, *face);
  ++detector.faceCount;
  return *face;
}

TEST_F(Detector, PublishesFacesInOrderAndDropsThemWithTheirCount) {
  FaceDetectorObject& detector = Make(nullptr);
  AddFace(detector, {10, 10, 20, 20}, 50, 1);
  AddFace(detector, {50, 10, 30, 30}, 60, 2);
  // Null asks for the first face and a face asks for the one after it; null comes back at the end
  // of the list.
  DetectorFace* first = detector.ops->nextFace(&detector, nullptr);
  ASSERT_NE(first, nullptr);
  // AddFace sets the boxes of the record but not this one, so it must have been filled in when the
  // face was handed out.
  EXPECT_EQ(first->box, (Rect{10, 10, 20, 20}));
  EXPECT_EQ(first->quality[2], 0);
  DetectorFace* second = detector.ops->nextFace(&detector, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->id, 2u);
  EXPECT_EQ(detector.ops->nextFace(&detector, second), nullptr);

  EXPECT_EQ(detector.ops->dropFaces(&detector), STATUS_OK);
  EXPECT_EQ(detector.ops->nextFace(&detector, nullptr), nullptr);
  EXPECT_EQ(detector.faceCount, 0u);  // A reused detector starts its face limit again.
}

TEST_F(Detector, ChoosesThePrimaryFaceNearestTheMiddle) {
  FaceDetectorObject& detector = Make(nullptr);
  detector.frameWidth = 200;
  detector.frameHeight = 200;
  // Equal scores: the one nearer the middle wins.
  AddFace(detector, {60, 80, 40, 40}, 0, 1);  // centre (80, 100): 100^2 - 400
  AddFace(detector, {85, 70, 40, 40}, 0, 2);  // centre (105, 90): 100^2 - 125
  // The middle is (100, 100), so the distances squared are 20^2 = 400 and 5^2 + 10^2 = 125. The
  // scores are 9600 and 9875, and the face added second wins.
  ChoosePrimaryFace(detector.primary, detector.faces, false, detector.frameWidth,
                    detector.frameHeight);
  ASSERT_NE(detector.ops->getPrimaryFace(&detector), nullptr);
  EXPECT_EQ(detector.ops->getPrimaryFace(&detector)->id, 2u);

  DropFaces(detector);
  // The centre (5, 5) gives 100^2 - 2 * 95^2 = -8050, far more than a confidence of 1 makes up
  // for. Even the only face in the list is then not chosen.
  AddFace(detector, {0, 0, 10, 10}, 1, 3);  // In a corner of a square frame: below 0.
  ChoosePrimaryFace(detector.primary, detector.faces, false, detector.frameWidth,
                    detector.frameHeight);
  EXPECT_EQ(detector.ops->getPrimaryFace(&detector), nullptr);
}

TEST(DetectorMemory, SurvivesEachFailedAllocation) {
  const FaceDetectorParams params = Params(0x822);
  // Refuses allocation 0, then 1 and so on, with a new heap each time so that the count starts
  // again. No total is needed: the loop ends with the first run in which nothing was refused.
  for (int n = 0;; ++n) {
    support::TestHeap heap;
    heap.FailAt(n);
    FaceDetector* detector = nullptr;
    const int32_t status = HyDetectorCreate(&heap, &params, &detector);
    // A node of the angle ring may be missing; anything else fails the creation.
    EXPECT_TRUE(status == STATUS_OK || status == STATUS_OUT_OF_MEMORY) << n;
    // The pointer and the status must agree: null exactly when the creation failed.
    EXPECT_EQ(detector == nullptr, status != STATUS_OK);
    if (detector != nullptr) detector->ops->destroy(detector);
    // Holds on both paths, after a destroyed detector and after a creation that gave up halfway.
    EXPECT_EQ(heap.liveBlocks(), 0u);
    if (heap.refusals() == 0) break;
  }
}

}  // namespace
}  // namespace mirel::detector
