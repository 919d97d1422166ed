// The stages after frame preparation: face creation, grouping, eye localisation, and the still
// pipeline's protocol with its progress callback.
#include <vector>

#include "base/geometry.h"
#include "detector/colour_map.h"
#include "detector/statistics.h"
#include "detector/still/level_scan.h"
#include "detector/still/pipeline.h"
#include "tests/detector/detector_fixture.h"

namespace mirel::detector {
namespace {

// A prepared grey frame.
class Pipeline : public WithDetector {
 protected:
  void SetUp() override {
    WithDetector::SetUp();
    Prepare(160, 120, [](int x, int y) { return uint8_t(64 + (x * 7 + y * 3) % 128); });
  }

  template <typename Luma>
  void Prepare(int width, int height, Luma luma) {
    PrepareGrey(width, height, luma);
    ASSERT_EQ(AnalyseFrameStatistics(detector()), Status::kOk);
  }

  FaceRecord& Candidate(Rect box, int32_t score, int32_t angle = 0, int32_t view = 0) {
    FaceRecord* face = AllocateFace(heap_);
    face->workingBox = face->track.outputBox = box;
    face->score = score;
    face->detectionAngle = angle;
    face->internalView = view;
    LinkAtTail(detector().faces, *face);
    return *face;
  }

  // Over the prepared frame, whose new faces have age 0.
  void ResolveOverlaps() {
    const WorkingImage& image = *detector().frame.scan.working;
    ResolveFaceOverlaps(heap_, detector().faces, int32_t(image.width), int32_t(image.height), 0);
  }

  std::vector<FaceRecord*> Faces() {
    std::vector<FaceRecord*> faces;
    ForEachFace(detector().faces, [&](FaceRecord& face) { faces.push_back(&face); });
    return faces;
  }
};

TEST_F(Pipeline, GroupsOverlappingCandidatesIntoTheirScoreWeightedMean) {
  Candidate({100, 100, 40, 40}, 400);
  Candidate({104, 102, 40, 40}, 600);
  Candidate({300, 300, 40, 40}, 300);
  GroupCandidates(heap_, detector().faces);
  const std::vector<FaceRecord*> faces = Faces();
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->workingBox, (Rect{102, 101, 40, 40}));
  EXPECT_EQ(faces[0]->track.outputBox, (Rect{102, 101, 40, 40}));
  EXPECT_EQ(faces[0]->face.id, 1u);
  EXPECT_EQ(faces[0]->score, 600);
  EXPECT_EQ(faces[1]->face.id, 2u);
}

TEST_F(Pipeline, SuppressesWhatGroupingLeavesOverlapping) {
  // Too different in size to group (1368 * 100 < 40 * 3600), but the suppression keeps only the
  // wider, better-scored one.
  Candidate({0, 0, 40, 40}, 500);
  Candidate({4, 2, 60, 60}, 500);
  // A frontal member represents its group even beside a half profile of a higher score.
  Candidate({200, 200, 40, 40}, 100);
  Candidate({202, 200, 40, 40}, 900, 0, 45);
  GroupCandidates(heap_, detector().faces);
  const std::vector<FaceRecord*> faces = Faces();
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->workingBox.width, 60);
  EXPECT_EQ(faces[1]->internalView, 0);
  EXPECT_EQ(faces[1]->score, 100);
}

TEST_F(Pipeline, KeepsTheStrongerOfTwoReadingsThatDisagreeOnWhichWayUpTheFaceIs) {
  // A half profile upright beside a frontal reading of the same face at another angle: within a
  // quarter turn the frontal one wins whatever the scores, beyond it score times area decides.
  const struct {
    int32_t frontalAngle;
    int32_t frontalScore;
    int32_t keptView;
  } cases[] = {
      {180, 400, 45}, {-150, 400, 45}, {150, 400, 45}, {120, 400, 45},
      {180, 1000, 0}, {90, 400, 0},    {-30, 400, 0},
  };
  for (const auto& c : cases) {
    ForEachFace(detector().faces, [&](FaceRecord& face) { RemoveFace(heap_, &face); });
    Candidate({100, 100, 40, 40}, c.frontalScore, c.frontalAngle);
    Candidate({102, 100, 40, 40}, 900, 0, 45);
    GroupCandidates(heap_, detector().faces);
    const std::vector<FaceRecord*> faces = Faces();
    ASSERT_EQ(faces.size(), 1u) << c.frontalAngle;
    EXPECT_EQ(faces[0]->internalView, c.keptView) << c.frontalAngle << " " << c.frontalScore;
  }
}

TEST_F(Pipeline, RemovesGroupsWithoutAScore) {
  Candidate({10, 10, 40, 40}, 0);
  Candidate({12, 10, 40, 40}, 0);
  GroupCandidates(heap_, detector().faces);
  EXPECT_TRUE(Faces().empty());
}

TEST_F(Pipeline, RemovesTheYoungerOfTwoDuplicates) {
  FaceRecord& old = Candidate({0, 0, 40, 40}, 100);
  old.track.age = 12;
  FaceRecord& young = Candidate({28, 0, 40, 40}, 900);  // 30 % of either.
  young.track.age = 3;
  RemoveDuplicateFaces(heap_, detector().faces);
  const std::vector<FaceRecord*> faces = Faces();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->track.age, 12);
}

TEST_F(Pipeline, RemovesFacesInTheBodyBelowAFace) {
  Prepare(320, 240, [](int, int) { return uint8_t(100); });
  const struct {
    int32_t angle;
    Point centre;
    bool removed;
  } cases[] = {
      {0, {95, 60}, true},   {0, {144, 60}, true}, {0, {94, 60}, false},
      {0, {145, 60}, false}, {90, {70, 60}, true}, {90, {150, 60}, false},
  };
  for (const auto& c : cases) {
    FaceRecord& face = Candidate({100, 40, 40, 40}, 500, c.angle);
    face.track.age = 2;
    // Too small for the face to lie in its search box.
    FaceRecord& small = Candidate({c.centre.x - 1, c.centre.y - 1, 2, 2}, 300);
    small.face.missed = 1;
    ResolveOverlaps();
    EXPECT_EQ(Faces().size(), c.removed ? 1u : 2u) << c.angle << " at " << c.centre;
    DropFaces(detector());
  }
  // A face much smaller than one beside it goes whatever its place.
  Candidate({100, 40, 10, 10}, 500).track.age = 2;
  Candidate({90, 30, 40, 40}, 300);
  ResolveOverlaps();
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_EQ(Faces()[0]->track.outputBox.width, 40);
  DropFaces(detector());
  // One that goes so still clears its body region: the later face centred there goes too.
  Candidate({100, 40, 10, 10}, 500).track.age = 2;
  Candidate({60, 0, 40, 40}, 300);
  Candidate({103, 58, 4, 4}, 300).face.missed = 1;
  ResolveOverlaps();
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_EQ(Faces()[0]->track.outputBox.width, 40);
}

TEST_F(Pipeline, HandsATrackedIdentityToTheDetectionThatOverlapsIt) {
  FaceRecord& tracked = Candidate({100, 100, 40, 40}, 300);
  tracked.face.id = 7;
  tracked.track.age = 5;
  tracked.confirmations = 3;
  tracked.track.boxHistoryCount = 4;
  FaceRecord& fresh = Candidate({104, 100, 40, 40}, 500);
  fresh.confirmations = 1;
  FaceRecord* kept = nullptr;
  FindBestOverlap(heap_, detector().faces, fresh, &kept, false, false);
  ASSERT_EQ(Faces().size(), 1u);
  EXPECT_EQ(kept, &tracked);
  EXPECT_EQ(kept->face.id, 0u);  // The fresh one's, which is the source.
  EXPECT_EQ(kept->confirmations, 4);
  EXPECT_EQ(kept->workingBox.x, 100);  // The destination keeps its own box.

  // Between 15 % and 40 %: the record nearer the detection's first size stays.
  DropFaces(detector());
  FaceRecord& wide = Candidate({0, 0, 60, 60}, 300);
  FaceRecord& n = Candidate({40, 0, 40, 40}, 300);
  n.initialBox = {40, 0, 40, 40};
  n.confirmations = 6;
  kept = nullptr;
  FindBestOverlap(heap_, detector().faces, n, &kept, true, true);
  EXPECT_EQ(kept, &n);
  EXPECT_EQ(n.confirmations, 4);
  EXPECT_EQ(wide.workingBox.width, 0);  // Marked, not yet removed.
}

TEST_F(Pipeline, AcceptsSmallWindowsOnLessEvidence) {
  FaceDetectorObject& d = detector();
  ASSERT_TRUE(BuildFeatureMaps(d.frame, d.window, {0, 0, 160, 120}, true));
  const struct {
    int32_t base;
    uint32_t scale;
    bool video;
    int32_t threshold;
  } cases[] = {
      {14, 1024, false, 283}, {14, 1024, true, 181}, {22, 1024, false, 350}, {22, 1117, true, 350}};
  for (const auto& c : cases) {
    d.flags = c.video ? 0x823u : 0x822u;
    d.window.baseWindow = c.base;
    d.window.angle = 0;
    d.window.view = 0;
    ASSERT_EQ(ScanLevel(d, c.scale, c.scale * 931 / 1024, {0, 0, 160, 120}, INT32_MAX, 0),
              Status::kOk);
    EXPECT_EQ(d.acceptanceThreshold, c.threshold) << c.base << (c.video ? " video" : "");
  }
  d.flags = 0x822;
  d.acceptanceThreshold = 7;
  EXPECT_EQ(ScanLevel(d, 1024, 931, {0, 0, 0, 120}, INT32_MAX, 0), Status::kOk);
  EXPECT_EQ(d.acceptanceThreshold, 7);  // An empty region changes nothing.
}

TEST_F(Pipeline, TriesOneWindowForTheEntriesThatTheScanTries) {
  // On a black frame every entry that the 14-pixel level scans fails the contrast test; the turned
  // and side ones are not scanned at that size.
  FaceDetectorObject& d = detector();
  Prepare(160, 120, [](int, int) { return uint8_t(0); });
  ASSERT_TRUE(BuildFeatureMaps(d.frame, d.window, {0, 0, 160, 120}, true));
  d.window.baseWindow = 14;
  d.window.angle = 0;
  d.window.view = 0;
  LevelScan scan(d, 1024, 931);
  int tried = 0;
  for (uint32_t e = 0; e < d.scanList.count; ++e) {
    const LevelScan::Trial trial = scan.TryWindow(e, 40, 40);
    EXPECT_EQ(trial.scanned, d.scanList.views[e] == 0 && d.scanList.frameAngles[e] % 90 == 0) << e;
    if (!trial.scanned) continue;
    ++tried;
    EXPECT_EQ(trial.scan, kWindowContrast) << e;
    EXPECT_EQ(trial.total, 0) << e;
  }
  EXPECT_GT(tried, 0);
  EXPECT_LT(tried, int(d.scanList.count));
  EXPECT_EQ(scan.TryWindow(0, 150, 110).scan, kWindowOutside);
}

TEST_F(Pipeline, ChecksTheBoxAndMeasuresTheCentreOfANewFace) {
  FaceDetectorObject& d = detector();
  Rect outside = {150, 10, 11, 20};  // One column past the frame.
  EXPECT_EQ(CreateFaceFromHit(d, outside, 400, 0, 0, 5), Status::kBadArgument);
  Rect edge = {120, 10, 40, 40};
  d.window.angle = 0;
  ASSERT_EQ(CreateFaceFromHit(d, edge, 400, 0, 0, 5), Status::kOk);
  const FaceRecord& face = *Faces().back();
  EXPECT_EQ(face.face.confidence, 100);
  EXPECT_EQ(face.confirmations, 1);
  EXPECT_EQ(face.referenceArea, 1600);
  EXPECT_EQ(face.positiveCount, 5);

  // A uniform centre: both percentiles one below its luma, no skin range without colour.
  Prepare(160, 120, [](int, int) { return uint8_t(128); });
  Rect box = {20, 20, 44, 44};
  ASSERT_EQ(CreateFaceFromHit(d, box, 50, 0, 0, 1), Status::kOk);
  const FaceRecord& flat = *Faces().back();
  EXPECT_EQ(flat.colour.lumaMean, 128);
  EXPECT_EQ(flat.colour.lumaLow, 127);
  EXPECT_EQ(flat.colour.lumaHigh, 127);
  EXPECT_EQ(flat.colour.lumaDeviation, 0);
  EXPECT_EQ(flat.face.confidence, 50);
}

TEST_F(Pipeline, VerifiesTiltedCandidatesAndDropsThoseThatFail) {
  // The cascades reject a flat patch, so a tilted candidate fails its verification.
  FaceDetectorObject& d = detector();
  d.window.angle = 30;
  Rect box = {40, 30, 50, 50};
  EXPECT_EQ(CreateFaceFromHit(d, box, 400, 0, 0, 3), Status::kNoFace);
  EXPECT_TRUE(Faces().empty());
  EXPECT_EQ(d.window.angle, 30);  // The detector's window is given back.
  EXPECT_EQ(d.frame.scan.working->width, 160u);
}

TEST(ResampleRotatedPatch, CopiesAtRightAnglesAndTurnsElsewhere) {
  std::vector<uint8_t> pixels(16 * 16);
  for (int i = 0; i < 256; ++i) pixels[i] = uint8_t(i);
  const WorkingImage source = {16, 16, pixels.data(), pixels.data()};
  std::vector<uint8_t> out(4 * 4);
  WorkingImage target = {4, 4, out.data(), out.data()};

  ResampleRotatedPatch(source, target, 0, 3, 5, 8, 8, 1024);
  EXPECT_EQ(out[0], 5 * 16 + 3);
  EXPECT_EQ(out[15], 8 * 16 + 6);

  // A quarter turn about (8, 8): destination (i, j) reads column 8 - j of row 8 + i.
  ResampleRotatedPatch(source, target, 90, 8, 8, 8, 8, 1024);
  EXPECT_EQ(out[0], 8 * 16 + 8);
  EXPECT_EQ(out[1], 9 * 16 + 8);
  EXPECT_EQ(out[4], 8 * 16 + 7);

  ResampleRotatedPatch(source, target, 0, 14, 14, 8, 8, 1024);
  EXPECT_EQ(out[15], 128);  // Outside.
  // Bilinear at a half step between columns 4 and 5 of row 4.
  ResampleRotatedPatch(source, target, 0, 4, 4, 8, 8, 512);
  EXPECT_EQ(out[1], (4 * 16 + 4 + 4 * 16 + 5) / 2);
}

TEST_F(Pipeline, LooksForEyesOnlyWhenAsked) {
  FaceDetectorObject& d = detector();
  d.flags &= ~uint32_t{DETECTOR_FLAG_EYES};
  EXPECT_EQ(LocateEyes(d), Status::kNotSupported);
  d.flags |= DETECTOR_FLAG_EYES;
  FaceRecord& profile = Candidate({10, 10, 60, 60}, 400, 0, 90);
  profile.face.eyes[0] = {20, 20, 5, 5};
  FaceRecord& frontal = Candidate({80, 20, 60, 60}, 400);
  frontal.face.angle = 0;
  EXPECT_EQ(LocateEyes(d), Status::kOk);
  EXPECT_EQ(profile.face.eyes[0], (Rect{20, 20, 5, 5}));  // Side views are left alone.
  EXPECT_EQ(frontal.face.eyes[0], Rect{});                // Nothing on this patch is an eye.
  EXPECT_EQ(frontal.face.angle, 0);
  EXPECT_EQ(frontal.eyeDistance, 0);
}

TEST_F(Pipeline, TurnsTheFaceByItsEyeLineWhenItIsPlausible) {
  Prepare(320, 240, [](int, int) { return uint8_t(100); });
  const struct {
    Rect first, second;
    int32_t detectionAngle;
    int32_t angle, distance, side;
  } cases[] = {
      // Level eyes 100 apart: the angle of the line, boxes of half the distance.
      {{20, 40, 10, 10}, {120, 40, 10, 10}, 0, 0, 100, 50},
      // Eye 2 below eye 1 is a quarter turn, believed only near a detection angle of 90.
      {{60, 40, 10, 10}, {60, 140, 10, 10}, 90, 90, 100, 50},
      {{60, 40, 10, 10}, {60, 140, 10, 10}, 0, 0, 0, 36},
      // 25 degrees off the detection angle: rejected, boxes of 232/1024 of the face width.
      {{20, 40, 10, 10}, {111, 82, 10, 10}, 0, 0, 0, 36},
      // Eyes closer than a quarter of the face: rejected.
      {{50, 40, 10, 10}, {88, 40, 10, 10}, 0, 0, 0, 36},
      // Upside down: 175 and -176 are both within 5 degrees of a detection angle of 180.
      {{120, 40, 10, 10}, {20, 47, 10, 10}, 180, 175, 100, 50},
      {{120, 40, 10, 10}, {20, 33, 10, 10}, 180, -176, 100, 50},
  };
  for (const auto& c : cases) {
    FaceRecord& face = Candidate({0, 0, 160, 160}, 500, c.detectionAngle);
    face.face.eyes[0] = c.first;
    face.face.eyes[1] = c.second;
    SettleEyes(*detector().frame.scan.working, face);
    EXPECT_EQ(face.face.angle, c.angle) << c.second;
    EXPECT_EQ(face.eyeDistance, c.distance) << c.second;
    EXPECT_EQ(face.face.eyes[0].width, c.side) << c.second;
    EXPECT_EQ(Centre(face.face.eyes[1]), Centre(c.second)) << c.second;
    EXPECT_EQ(face.face.eyeCentres[2], (2 * face.face.eyes[1].x + face.face.eyes[1].width) * 512);
    DropFaces(detector());
  }
}

// Eye lines on either side of 180 degrees from frame to frame: their mean must not come out near 0.
TEST_F(Pipeline, AveragesTheAnglesOfAnUpsideDownFaceOnOneSideOfTheTurn) {
  Prepare(320, 240, [](int, int) { return uint8_t(100); });
  FaceRecord& face = Candidate({0, 0, 160, 160}, 500, 180);
  for (int frame = 0; frame < 4; ++frame) {
    face.face.eyes[0] = {120, 40, 10, 10};
    face.face.eyes[1] = frame % 2 == 0 ? Rect{20, 47, 10, 10} : Rect{20, 33, 10, 10};
    face.track.eyeHistory[0].count = face.track.eyeHistory[1].count =
        0;  // Boxes of this frame alone.
    SettleEyes(*detector().frame.scan.working, face);
  }
  EXPECT_EQ(face.track.angleHistoryCount, 4u);
  EXPECT_EQ(face.face.angle, 180);  // The mean of 175, 184, 175 and 184, rounded; not near 0.
}

// Records the progress calls, and cancels at the n-th one.
struct ProgressLog {
  std::vector<std::pair<int, int>> calls;
  int cancelAt = -1;

  static int32_t Callback(void* data, int32_t kind, int32_t units, int32_t) {
    auto& log = *static_cast<ProgressLog*>(data);
    log.calls.emplace_back(kind, units);
    return int(log.calls.size()) - 1 == log.cancelAt ? 1 : 0;
  }
};

TEST_F(Pipeline, ReportsItsWorkAndStopsWhenTheCallbackAsks) {
  ProgressLog log;
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, ProgressLog::Callback, &log), STATUS_NO_FACE);
  ASSERT_GE(log.calls.size(), 3u);
  EXPECT_EQ(log.calls.front().first, PROGRESS_START);
  EXPECT_EQ(log.calls[1].first, PROGRESS_STEP);
  EXPECT_EQ(log.calls.back(), (std::pair{int{PROGRESS_END}, 0}));
  // The start announces the levels' units for every ScanList entry and a quarter more for the
  // maps; the steps report each level's units once.
  const size_t levels = detector().scalePlan.count;
  ASSERT_EQ(log.calls.size(), 3 + levels);
  int levelUnits = 0;
  for (size_t i = 2; i + 1 < log.calls.size(); ++i) levelUnits += log.calls[i].second;
  EXPECT_EQ(log.calls[2].second, 1);
  const int total = levelUnits * int(detector().scanList.count);
  EXPECT_EQ(log.calls.front().second, total + 25 * total / 100);
  EXPECT_EQ(log.calls[1].second, 25 * total / 100);
  EXPECT_EQ(handle_->ops->getPrimaryFace(handle_), nullptr);

  for (const int cancelAt : {0, 1, 2}) {
    ProgressLog cancelling{.cancelAt = cancelAt};
    EXPECT_EQ(handle_->ops->detect(handle_, &image_, ProgressLog::Callback, &cancelling),
              STATUS_DETECTION_CANCELLED);
    // Only a cancelled level still ends the frame.
    EXPECT_EQ(cancelling.calls.back().first == PROGRESS_END, cancelAt == 2) << cancelAt;
  }
}

TEST_F(Pipeline, ScansAgainThroughTheSCurveForTheHighestAccuracy) {
  const FaceDetectorParams params = {
      .size = sizeof(FaceDetectorParams), .flags = 0x822, .speed = 95};
  ASSERT_EQ(handle_->ops->setParameters(handle_, &params), STATUS_OK);
  ProgressLog log;
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, ProgressLog::Callback, &log), STATUS_NO_FACE);
  EXPECT_NE(detector().flags & DETECTOR_FLAG_HIGHEST_ACCURACY, 0u);
  EXPECT_EQ(detector().frame.statistics->toneCurve, 4u);
  // Start, maps, the levels twice, end; the start announces both passes.
  const size_t levels = detector().scalePlan.count;
  ASSERT_EQ(log.calls.size(), 3 + 2 * levels);
  int levelUnits = 0;
  for (size_t i = 2; i < 2 + levels; ++i) levelUnits += log.calls[i].second;
  const int total = levelUnits * int(detector().scanList.count);
  EXPECT_EQ(log.calls.front().second, 2 * (total + 25 * total / 100));

  // A dark frame gets no second pass.
  Prepare(160, 120, [](int x, int y) { return uint8_t(10 + (x + y) % 20); });
  ProgressLog dark;
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, ProgressLog::Callback, &dark), STATUS_NO_FACE);
  EXPECT_EQ(dark.calls.size(), 3 + detector().scalePlan.count);
}

TEST_F(Pipeline, ScansTheCentredAreaAtAnglesTurnedByTheHint) {
  Prepare(320, 240, [](int x, int y) { return uint8_t(64 + (x * 5 + y * 9) % 128); });
  const FaceDetectorParams params = {
      .size = sizeof(FaceDetectorParams), .flags = 0x822, .scanWidth = 50, .scanHeight = 100};
  ASSERT_EQ(handle_->ops->setParameters(handle_, &params), STATUS_OK);
  image_.orientation = 90;
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
  EXPECT_EQ(detector().frame.scan.scanRegion, (Rect{80, 0, 160, 240}));
  EXPECT_EQ(detector().orientation, 90);
  // The relative list 0, 45, -45 and the two side views, each turned by the hint.
  const ScanList& list = detector().scanList;
  const auto angles = [&] {
    return std::vector<int>(list.frameAngles.begin(), list.frameAngles.begin() + list.count);
  };
  EXPECT_EQ(angles(), (std::vector<int>{90, 135, 45, 90, 90}));

  image_.orientation = 181;  // The same as -179; -45 - 179 wraps to 136.
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
  EXPECT_EQ(detector().orientation, -179);
  EXPECT_EQ(angles(), (std::vector<int>{180, -135, 135, 180, 180}));

  // A hint of several turns is the same hint.
  for (const int32_t hint : {-630, 90 + 360 * 1000}) {
    image_.orientation = hint;
    EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
    EXPECT_EQ(detector().orientation, 90) << hint;
    EXPECT_EQ(angles(), (std::vector<int>{90, 135, 45, 90, 90})) << hint;
  }
}

TEST_F(Pipeline, TakesTheCallersFrameTiming) {
  FaceDetectorObject& d = detector();
  DetectorFrameInfo info = {.frameTime = 40, .interval = 120};
  const FaceDetectorParams params = {
      .size = sizeof(FaceDetectorParams), .flags = 0x822, .trackingSmoothing = 30};
  ASSERT_EQ(handle_->ops->setParameters(handle_, &params), STATUS_OK);
  EXPECT_EQ(handle_->ops->detectEx(handle_, &image_, nullptr, nullptr, &info), STATUS_NO_FACE);
  EXPECT_EQ(d.timing.active, 1u);
  EXPECT_EQ(d.timing.averageFrameTime, 40u);
  EXPECT_EQ(d.timing.historyLength, 2u);
  EXPECT_EQ(d.effective.smoothing, 0u);  // Frames too far apart to smooth.
  info = {.frameTime = 20, .interval = 90};
  EXPECT_EQ(handle_->ops->detectEx(handle_, &image_, nullptr, nullptr, &info), STATUS_NO_FACE);
  EXPECT_EQ(d.timing.averageFrameTime, 30u);
  EXPECT_EQ(d.effective.smoothing, 30u);

  info.unsupported = 1;
  EXPECT_EQ(handle_->ops->detectEx(handle_, &image_, nullptr, nullptr, &info),
            STATUS_NOT_SUPPORTED);
  EXPECT_EQ(d.frameCounter, 2u);  // Nothing was detected.
  EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
  EXPECT_EQ(d.timing.missing, 1u);
}

TEST_F(Pipeline, DetectsAgainAndAgainWithoutGrowing) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(handle_->ops->detect(handle_, &image_, nullptr, nullptr), STATUS_NO_FACE);
  }
  EXPECT_EQ(detector().frameCounter, 3u);
  EXPECT_EQ(handle_->ops->nextFace(handle_, nullptr), nullptr);
}

TEST(DetectorMemory, DetectionSurvivesEachFailedAllocation) {
  std::vector<uint8_t> pixels(96 * 64, 90);
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 200;
  const DetectorImage image = {.size = sizeof(DetectorImage),
                               .width = 96,
                               .height = 64,
                               .stride = 96,
                               .format = DETECTOR_FORMAT_GRAY8,
                               .data = pixels.data()};
  const FaceDetectorParams params = {.size = sizeof(FaceDetectorParams), .flags = 0x822};
  for (int n = 0;; ++n) {
    support::TestHeap heap;
    FaceDetector* detector = nullptr;
    ASSERT_EQ(HyDetectorCreate(&heap, &params, &detector), STATUS_OK);
    heap.FailAt(n);
    const int32_t status = detector->ops->detect(detector, &image, nullptr, nullptr);
    const bool refused = heap.refusals() > 0;
    EXPECT_EQ(status, refused ? STATUS_OUT_OF_MEMORY : STATUS_NO_FACE) << n;
    detector->ops->destroy(detector);
    EXPECT_EQ(heap.liveBlocks(), 0u);
    if (!refused) break;
  }
}

}  // namespace
}  // namespace mirel::detector
