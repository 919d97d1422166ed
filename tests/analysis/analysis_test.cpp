/*
 * Runs the face analysis on drawn faces and compares the granted features, the cheeks and the jaw
 * with the geometry they were drawn from. A test typically turns a DrawnFace's picture into a
 * Frame, hands it to an Analyser and reads the record kept under the face's id. One test walks
 * through the stages of an operation itself, and another calls the mask builder alone. Shortages
 * of memory and threads are provoked on purpose, and random faces check that odd input still ends
 * in kOk.
 */
#include <random>

#include "analysis/analyze_features.h"
#include "analysis/outline/face_region_mask.h"
#include "beautifier/operation.h"
#include "support/portrait.h"
#include "support/thread_faults.h"
#include "tests/analysis/drawn_face.h"
#include "tests/image/planes.h"

namespace mirel::test {
namespace {

using support::Frame;
using support::kAllFeatures;

// Both need the irises, so they are granted and withheld together, except where the catchlight
// alone is turned down.
constexpr FeatureMask kIrisFeatures = FEATURE_EYES_ENLARGEMENT | FEATURE_CATCHLIGHT;

TEST(Analysis, GrantsEveryFeatureInEveryFormat) {
  const DrawnFace drawn;
  const support::Picture picture = drawn.Drawn(401, 399);
  for (const ImageFormat format : support::kBeautifierFormats) {
    SCOPED_TRACE(support::FormatName(format));
    // The face only points into this vector, so it has to outlive the call to Analyse.
    std::vector<Point> points = drawn.Landmarks();
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(Frame(picture, format, 6), {WithPoints(drawn.Face(), points)}),
              Status::kOk);
    EXPECT_EQ(analyser.record().faceMask, kAllFeatures);
    EXPECT_EQ(analyser.record().firstCheek, drawn.SquareAt(-0.75, 0.6, 0.5));
    EXPECT_EQ(analyser.record().secondCheek, drawn.SquareAt(0.75, 0.6, 0.5));
  }
}

TEST(Analysis, WithholdsWhatAFaceLacksTheMeansFor) {
  const DrawnFace drawn;
  BeautifierFace eyeless = drawn.Face();
  // A box of no width, with a corner far outside the image: the face counts as having no second
  // eye, and only the skin features are left.
  eyeless.secondEyeBox = {-5, INT32_MAX, 0, 40};
  Analyser analyser;
  ASSERT_EQ(analyser.Analyse(Frame(drawn.Drawn()), {eyeless}), Status::kOk);
  EXPECT_EQ(analyser.record().faceMask,
            FEATURE_SKIN_SMOOTHING | FEATURE_SKIN_TONING | FEATURE_BLEMISH);

  // Here the boxes are good but the picture is blank, so what has to be found in the pixels is
  // withheld and the rest is still granted.
  ASSERT_EQ(analyser.Analyse(Frame(support::Picture(400, 400)), {drawn.Face()}), Status::kOk);
  EXPECT_EQ(analyser.record().faceMask,
            kAllFeatures & ~(kIrisFeatures | FEATURE_TEETH_WHITENING | FEATURE_MASCARA));
}

TEST(Analysis, ForProcessingMeasuresOnlyWhatIsEnabled) {
  const DrawnFace drawn;
  const Frame frame(drawn.Drawn());
  const BeautifierFace faces[] = {drawn.Face()};
  // Pairs of enabled and granted features. What shares a measurement is granted along with it:
  // lipstick brings teeth whitening, and catchlight brings eye enlargement. With nothing enabled
  // the result is kNotApplicable.
  const std::pair<FeatureMask, FeatureMask> cases[] = {
      {0, 0},
      {FEATURE_SKIN_SMOOTHING | FEATURE_EYELINER, FEATURE_SKIN_SMOOTHING | FEATURE_EYELINER},
      {FEATURE_LIPSTICK, FEATURE_LIPSTICK | FEATURE_TEETH_WHITENING},
      {FEATURE_CATCHLIGHT, kIrisFeatures},
      {FEATURE_FACE_SLIMMING, FEATURE_FACE_SLIMMING}};
  for (const auto& [enabled, granted] : cases) {
    Analyser analyser;
    Beautifier& beautifier = analyser.beautifier();
    beautifier.enabledFeatures = enabled;
    Operation operation(beautifier, kRanProcess);
    // The stages are called one by one here: the operation has begun and the records exist before
    // the features are analysed.
    ASSERT_EQ(operation.Begin(*frame.image(), faces), Status::kOk);
    ASSERT_EQ(PrepareFaceRecords(analyser.heap, faces, beautifier.faceRecords), Status::kOk);
    EXPECT_EQ(AnalyzeFaceFeatures(beautifier, faces, AnalysisScope::kEnabledFeatures),
              granted != 0 ? Status::kOk : Status::kNotApplicable);
    EXPECT_EQ(analyser.record().faceMask, granted);
  }
}

TEST(Analysis, IsRepeatedOnlyForAFaceThatMoved) {
  DrawnFace drawn;
  Analyser analyser;
  ASSERT_EQ(analyser.Analyse(Frame(drawn.Drawn()), {drawn.Face()}), Status::kOk);
  const FeatureMask granted = analyser.record().faceMask;

  // As if the mirror test had failed: that is neither repeated nor forgiven.
  analyser.record().catchlightAccepted = false;
  // Made after the first analysis, so it counts only the threads of the second. Zero starts show
  // that the stored results were used again.
  support::ThreadFaults threads;
  ASSERT_EQ(analyser.Analyse(Frame(drawn.Drawn()), {drawn.Face()}), Status::kOk);
  EXPECT_EQ(threads.requests(), 0);
  EXPECT_EQ(analyser.record().faceMask, granted & ~FEATURE_CATCHLIGHT);

  // Moving the eyes moves the face's boxes too. The fresh analysis grants the catchlight again,
  // and the record count stays at 1 because the id is the same.
  drawn.eyes.x += 30;
  ASSERT_EQ(analyser.Analyse(Frame(drawn.Drawn()), {drawn.Face()}), Status::kOk);
  EXPECT_EQ(analyser.record().faceMask, granted);
  EXPECT_EQ(analyser.record().firstCheek, drawn.SquareAt(-0.75, 0.6, 0.5));
  EXPECT_EQ(analyser.beautifier().faceRecords.size(), 1);
}

TEST(Analysis, ReportsEachShortageAndRecoversFromIt) {
  const DrawnFace drawn = {.eyes = {100, 80}, .eyeDistance = 64};
  const Frame frame(drawn.Drawn(200, 200));
  const auto analyse = [&](Analyser& analyser) {
    std::vector<Point> points = drawn.Landmarks();
    return analyser.Analyse(frame, {WithPoints(drawn.Face(), points)});
  };
  for (int n = 0;; ++n) {
    Analyser analyser;
    // Set after the Analyser is built, so allocation 0 is the first one of the analysis, not of
    // the creation. The loop ends at the first n that the analysis never reaches.
    analyser.heap.FailAt(n);
    const Status status = analyse(analyser);
    if (analyser.heap.refusals() == 0) break;
    ASSERT_EQ(status, Status::kOutOfMemory) << "allocation " << n;
    // The refusal happens once, so the same analyser must now succeed and grant everything, with
    // nothing half-done left over from the failed call.
    ASSERT_EQ(analyse(analyser), Status::kOk);
    ASSERT_EQ(analyser.record().faceMask, kAllFeatures) << "allocation " << n;
  }
  // Refusing either of the first two thread starts costs the iris features only; the others are
  // granted although the status is kFailed.
  for (const int n : {0, 1}) {
    Analyser analyser;
    support::ThreadFaults threads;
    threads.FailAt(n);
    EXPECT_EQ(analyse(analyser), Status::kFailed);
    EXPECT_EQ(analyser.record().faceMask, kAllFeatures & ~kIrisFeatures);
  }
}

TEST(Analysis, NumbersFacesWithoutIdsAndRanksThem) {
  const Frame frame(support::Picture(700, 400));
  const Rect eye = {0, 0, 256, 256};  // The product of two such boxes' sides is 2^32.
  std::vector<BeautifierFace> faces = {
      {.rect = {0, 0, 400, 400}},
      {.rect = {0, 0, 300, 300}, .firstEyeBox = eye, .secondEyeBox = Translate(eye, {256, 0})},
      {.rect = {350, 0, 350, 350}, .firstEyeBox = {400, 0, 9, 9}, .secondEyeBox = {500, 0, 9, 9}}};
  Analyser analyser;
  std::array<uint32_t, 3> ids;
  ASSERT_EQ(analyser.Analyse(frame, faces, ids.data()), Status::kOk);
  // Faces without an id are numbered 1, 2, 3 in input order, as the record widths below show,
  // while `ids` lists them by rank: the 350-wide face leads, and the 400-wide one comes last
  // because it has no eye boxes.
  EXPECT_EQ(ids, (std::array<uint32_t, 3>{3, 2, 1}));
  EXPECT_FALSE(analyser.record(1).blushDone);
  EXPECT_EQ(analyser.record(2).blushFaceWidth, 300);
  EXPECT_EQ(analyser.record(3).blushFaceWidth, 350);

  // Two faces may not share an id.
  faces[0].id = faces[1].id = 5;
  EXPECT_EQ(analyser.Analyse(frame, faces), Status::kBadArgument);
  // Now 350 + 351 = 701, one column past the frame. Neither rejected call changes the number of
  // records.
  ++faces[2].rect.width;
  EXPECT_EQ(analyser.Analyse(frame, {faces[2]}), Status::kBadArgument);
  EXPECT_EQ(analyser.beautifier().faceRecords.size(), 3);
}

TEST(Analysis, SurvivesWildFaces) {
  std::mt19937 random(1);
  // Takes the engine's raw output, which is the same with every standard library, so a failing
  // trial number can be run again.
  const auto upTo = [&](int most) { return static_cast<int>(random() % (most + 1)); };
  const support::Picture pictures[] = {NoisePicture({131, 97}),
                                       DrawnFace{{64, 30}, 50}.Drawn(131, 97)};
  for (int trial = 0; trial < (kSlowBuild ? 150 : 600); ++trial) {
    const auto box = [&] {
      const Point corner = {upTo(130), upTo(96)};
      // The size is limited by what is left after the corner, so the box stays inside 131 x 97 but
      // may be empty.
      return Rect{corner.x, corner.y, upTo(131 - corner.x), upTo(97 - corner.y)};
    };
    std::vector<Point> points = DrawnFace{{64, 30}, 50}.Landmarks();
    points[upTo(67)] = {upTo(131), upTo(97)};
    // Written after the random point, so that one eye or other early landmark always holds the
    // extreme values.
    points[upTo(11)] = {INT32_MIN, INT32_MAX};
    const BeautifierFace face = {.rect = {0, 0, 131, 97},
                                 .angle = static_cast<int>(random()),
                                 .firstEyeBox = box(),
                                 .secondEyeBox = box()};
    // 2 and 7 have no common factor, so 14 trials in a row meet every pairing of picture and
    // format.
    const Frame frame(pictures[trial % 2], support::kBeautifierFormats[trial % 7]);
    ASSERT_EQ(Analyser().Analyse(frame, {WithPoints(face, points), {.rect = box()}}), Status::kOk)
        << trial;
  }
}

TEST(FaceRegionMask, KeepsTheSkinBetweenTheEyes) {
  const DrawnFace drawn = {.eyes = {160, 160}};
  support::Picture picture = drawn.Drawn(640, 400);
  DrawnFace{.eyes = {480, 160}}.Draw(picture);
  support::DrawLine(picture, {250, 200}, {400, 200}, picture.at(250, 200), 2);  // A thin bridge.
  // Only the first face is passed on; the second is there as skin that must stay out of the mask.
  const BeautifierFace faces[] = {drawn.Face()};

  GrayImage mask;
  const Frame frame(picture, FORMAT_NV12);
  ASSERT_EQ(BuildFaceRegionMask(DefaultHeap(), *frame.image(), faces, {320, 200}, 75, mask),
            Status::kOk);
  // The mask is half the image's size, so these samples stand for x = 20, 160, 320 and 480 at y =
  // 200: backdrop, first face, bridge and second face. Only the first face is kept, though the
  // bridge joins all the skin.
  EXPECT_EQ(Samples({mask.at(10, 100), mask.at(80, 100), mask.at(160, 100), mask.at(240, 100)}),
            Samples({0, 1, 0, 0}));

  // The same mask is used again, so the check for zeros below also shows that the earlier result
  // is gone.
  EXPECT_EQ(BuildFaceRegionMask(DefaultHeap(), *frame.image(), faces, {320, 200}, 20000, mask),
            Status::kNotApplicable);
  EXPECT_EQ(std::ranges::max(mask.samples()), 0);
}

TEST(SlimmingOutline, FollowsTheContourWithinABandAndTurnsWithTheFace) {
  // An eye distance is 60 pixels, so the limits 90 and 111 are 1.5 and 1.85 distances. A half
  // width of 1.1 is raised to the lower one and 2.8 is cut to the upper; at 1.9 the contour itself
  // is followed, with the same offsets when rolled by 30 degrees.
  const struct {
    double halfWidth;
    int roll;
    int limit;
  } cases[] = {{1.1, 0, 90}, {1.9, 0, 102}, {1.9, 30, 102}, {2.8, 0, 111}};
  for (const auto [halfWidth, roll, limit] : cases) {
    SCOPED_TRACE(testing::Message() << halfWidth << ' ' << roll);
    const DrawnFace drawn = {{320, 280}, 60, roll, halfWidth};
    BeautifierFace face = drawn.Face();
    // The usual box reaches 66 pixels to either side of the middle, short of even the smallest
    // limit; this one reaches 150.
    face.rect = drawn.SquareAt(0, 0.5, 5);  // The contour is only seen inside it.
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(Frame(drawn.Drawn(640, 640)), {face}), Status::kOk);
    const FaceCacheRecord& record = analyser.record();
    EXPECT_NEAR(record.jawLeftOffset, -limit, 4);
    EXPECT_NEAR(record.jawRightOffset, limit, 4);
    EXPECT_LE(Distance(record.slimCorners[0], drawn.At(-2, -2)), 4);
    EXPECT_LE(Distance(record.slimCorners[2], drawn.At(2, 3)), 4);
  }
}

TEST(SlimmingOutline, IsWithdrawnFromAFaceThatWouldDisturbAnother) {
  // The slimming box reaches 2 eye distances to either side: 110 + 2 * 50 = 210. The small one
  // starts at 300 - 80 = 220, then at 190, then at 170. In the last case the small face's own box
  // starts at 250 - 44 = 206, inside the large slimming box, and the large face gives way instead.
  const DrawnFace large = {{110, 120}, 50};  // Its box ends at x = 210.
  const struct {
    DrawnFace small;
    bool largeIsSlimmed;
    bool smallIsSlimmed;
  } cases[] = {{{{300, 120}, 40}, true, true},
               {{{270, 120}, 40}, true, false},   // The boxes overlap.
               {{{250, 120}, 40}, false, true}};  // A corner of the face is in the larger box.
  const Frame frame(support::Picture(400, 300));
  for (const auto& [small, largeIsSlimmed, smallIsSlimmed] : cases) {
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(frame, {large.Face(1), small.Face(2)}), Status::kOk);
    EXPECT_EQ((analyser.record(1).faceMask & FEATURE_FACE_SLIMMING) != 0, largeIsSlimmed);
    EXPECT_EQ((analyser.record(2).faceMask & FEATURE_FACE_SLIMMING) != 0, smallIsSlimmed);
  }
}

TEST(SlimmingOutline, IsMadeForAFaceThatRoundsPastTheBorder) {
  BeautifierFace face = DrawnFace{.eyes = {528, 160}}.Face();
  // The left edge 419 and the width 221 are both odd, so halving rounds each of them up and the
  // sum is 321.
  face.rect = RectFromEdges(419, 100, 640, 320);  // Halved, 210 + 111 columns of 320.
  Analyser analyser;
  ASSERT_EQ(analyser.Analyse(Frame(support::Picture(640, 400)), {face}), Status::kOk);
  EXPECT_TRUE(analyser.record().slimmingValid);
}

}  // namespace
}  // namespace mirel::test
