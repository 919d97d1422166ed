/*
 * Checks the levels that the beautifier recommends for a face, given its age and gender classes,
 * skin roughness, eye openness, jaw width and any earlier analysis. The fixture holds one face on
 * a plain 400 by 400 frame; a test alters the face, its points or the pixels and asks again, so
 * changes carry over from call to call within a test. The eye curves and the slimming vote are
 * also tested on their own. The request tests go through the engine's public call, where the
 * classes of a face travel in the entry after its face points.
 */
#include <array>
#include <random>
#include <vector>

#include "beautifier/operations.h"
#include "beautifier/recommendation/eye_openness.h"
#include "beautifier/recommendation/slimming_vote.h"
#include "engine/faces.h"
#include "engine/requests.h"
#include "state/face_points.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::Picture;
using support::Portrait;

constexpr support::Rgba kSkin = {200, 160, 140};

// Smoothing, its type, toning, teeth, eyes enhancement, enlargement, slimming, circles, blemish.
using Levels = std::array<int, 9>;

// Tests pick single levels out by place, 0 for smoothing and 5 for eye enlargement, so the order
// is fixed.
Levels LevelsOf(const BeautifierParams& p) {
  return {p.skinSmoothing.level,   static_cast<int>(p.skinSmoothing.type),
          p.skinToning.level,      p.teethWhitening.level,
          p.eyesEnhancement.level, p.eyesEnlargement.level,
          p.faceSlimming.level,    p.eyeCircles.level,
          p.blemish.level};
}

constexpr Levels kBaseLevels = {56, 1, 0, 0, 100, 30, 0, 120, 96};
// The seven entries left out are 0. The type stays 1 even where nothing is recommended.
constexpr Levels kNoLevels = {0, 1};

// A beautifier, and a face without landmarks on even skin.
class Recommendation : public testing::Test {
 protected:
  Recommendation() { beautifier_.heap = &heap_; }

  Levels Recommend(Status expected = Status::kOk) {
    BeautifierParams params;
    EXPECT_EQ(
        BeautifierGetRecommendedConfigurations(beautifier_, frame_.image(), &face_, 1, &params),
        expected);
    return LevelsOf(params);
  }

  // Writes the flag and one record by hand instead of running an analysis. The record has id 1, as
  // face_ does at first, and the mask says which features the face is fit for.
  void PretendAnalysed(FeatureMask mask) {
    beautifier_.operationFlags |= kRanAnalyzeFaces;
    beautifier_.faceRecords = HeapArray<FaceCacheRecord>::Zeroed(heap_, 1);
    beautifier_.faceRecords[0].faceId = 1;
    beautifier_.faceRecords[0].faceMask = mask;
  }

  // Eyes 40 wide whose lids are `gap` apart, above a mouth.
  void GiveEyes(int gap) {
    // Puts the whole set at the mouth first; the eye points are then moved. For a left corner at
    // 130 and a gap of 10, the lids are at x 143 and 156, y 145 and 155.
    points_.fill({200, 260});
    for (const auto& [eye, left] : {std::pair(kFirstEye, 130), std::pair(kSecondEye, 230)}) {
      points_[eye.leftCorner] = {left, 150};
      points_[eye.rightCorner] = {left + 40, 150};
      for (int i = 0; i < 2; ++i) {
        points_[eye.upperLid[i]] = {left + 13 * (i + 1), 150 - gap / 2};
        points_[eye.lowerLid[i]] = {left + 13 * (i + 1), 150 + gap / 2};
      }
    }
    // The face borrows points_, so a later change to the array is seen without calling this again.
    face_.points = points_.data();
    face_.pointCount = static_cast<int>(points_.size());
  }

  support::TestHeap heap_;
  Beautifier beautifier_;
  Frame frame_{Picture(400, 400, kSkin)};
  std::array<Point, 68> points_;
  BeautifierFace face_ = {.id = 1,
                          .rect = {90, 90, 220, 220},
                          .firstEyeBox = {125, 125, 50, 50},
                          .secondEyeBox = {225, 125, 50, 50}};
};

TEST_F(Recommendation, FollowsTheRulesOfEachClass) {
  const struct {
    int age;
    int gender;
    Levels levels;
  } cases[] = {
      {0, 0, kBaseLevels},
      {AGE_CHILD, 0, kBaseLevels},
      {AGE_ADULT, GENDER_FEMALE, {50, 3, 36, 0, 100, 30, 25, 120, 190}},
      {AGE_ADULT, GENDER_MALE, {25, 1, 36, 0, 150, 30, 35, 120, 96}},
      {AGE_SENIOR, GENDER_FEMALE, {25, 1, 36, 50, 100, 30, 25, 120, 190}},
      {AGE_SENIOR, GENDER_MALE, {25, 1, 36, 50, 150, 30, 35, 120, 96}},
  };
  for (const auto& [age, gender, levels] : cases) {
    face_.ageClass = age;
    face_.genderClass = gender;
    EXPECT_EQ(Recommend(), levels) << age << ' ' << gender;
  }
}

TEST_F(Recommendation, ClearsWhatAnalysisOrSizeRulesOut) {
  PretendAnalysed(support::kAllFeatures & ~FEATURE_BLEMISH);
  EXPECT_EQ(Recommend(), (Levels{56, 1, 0, 0, 100, 30, 0, 120, 0}));

  PretendAnalysed(support::kAllFeatures);
  face_.id = 2;
  EXPECT_EQ(Recommend(), kNoLevels) << "a face that was not analysed";
  face_.id = 0;
  EXPECT_EQ(Recommend(), kBaseLevels) << "analysis numbered it 1";
  face_.firstEyeBox.width = 15;
  EXPECT_EQ(Recommend(), (Levels{56, 1})) << "an eye too small";

  // 24 is less than 400 / 16 = 25. The new value also drops the eye boxes, which is why lifting
  // the size rule below brings back smoothing alone.
  face_ = {.id = 1, .rect = {90, 90, 24, 24}};
  EXPECT_EQ(Recommend(), kNoLevels) << "under a sixteenth of the image";
  beautifier_.paramsFlags = PARAMS_SMALL_FACES;
  EXPECT_EQ(Recommend(), (Levels{56, 1}));

  // The flag for a finished analysis is still set, so the empty records alone bring the levels
  // back, even for a face 24 wide without eye boxes.
  beautifier_.faceRecords = {};
  EXPECT_EQ(Recommend(), kBaseLevels) << "after a new detection";
}

TEST_F(Recommendation, KeepsAFaceAtTheBorderThatRoundsOutsideTheWorkSize) {
  // Work is done at half size, 1024 by 200. The face ends exactly at the edge of the image, 91 +
  // 309 = 400, but 45.5 and 154.5 both round up and end at 201.
  frame_ = Frame(Picture(2048, 400, kSkin), FORMAT_YUV444P);
  face_.rect = {91, 91, 309, 309};  // 46 + 155 rows of 200.
  PretendAnalysed(support::kAllFeatures);
  EXPECT_EQ(Recommend(), kBaseLevels);
}

TEST_F(Recommendation, EnlargesModeratelyOpenEyesMost) {
  const auto enlargement = [&](int gender) {
    face_.genderClass = gender;
    return Recommend()[5];
  };
  GiveEyes(10);
  EXPECT_EQ(enlargement(GENDER_FEMALE), 75);
  EXPECT_EQ(enlargement(GENDER_MALE), 50);
  // No curve applies without a gender. With landmarks that means 0, while the same face without
  // them gets the 30 of kBaseLevels.
  EXPECT_EQ(enlargement(0), 0);
  GiveEyes(30);
  EXPECT_EQ(enlargement(GENDER_FEMALE), 6) << "the end of the table";
  std::swap(points_[15], points_[14]);
  EXPECT_EQ(enlargement(GENDER_FEMALE), 0) << "points out of order";
}

TEST(EyeOpenness, CurvesRiseToOnePlateauAndFall) {
  const struct {
    int gender;
    int plateau[2];
    int top;
    std::vector<std::pair<int, int>> samples;  // Openness and twice the level.
  } cases[] = {
      {GENDER_FEMALE,
       {499, 530},
       75,
       {{0, 1},
        {200, 23},
        {300, 64},
        {400, 118},
        {512, 150},
        {600, 139},
        {700, 107},
        {800, 68},
        {1000, 15},
        {1024, 12}}},
      {GENDER_MALE,
       {501, 534},
       50,
       {{0, 0},
        {200, 2},
        {300, 18},
        {400, 62},
        {512, 100},
        {600, 93},
        {700, 71},
        {800, 45},
        {1000, 10},
        {1024, 8}}},
  };
  for (const auto& curve : cases) {
    const auto level = [&](int openness) { return EnlargementForOpenness(openness, curve.gender); };
    for (const auto& [openness, twice] : curve.samples) {
      // Halving drops the remainder, so 23 stands for a level of 11 and 139 for 69.
      EXPECT_EQ(level(openness), twice / 2) << curve.gender << ' ' << openness;
    }
    for (int i = 1; i <= 1024; ++i) {
      // From 512 on the sign is turned, so one check allows a step of 0 or 1 upwards before the
      // middle and downwards after it. The turn lies inside both plateaus, where the step is 0.
      const int rise = (level(i) - level(i - 1)) * (i < 512 ? 1 : -1);
      ASSERT_TRUE(rise == 0 || rise == 1) << i;
      ASSERT_EQ(level(i) == curve.top, i >= curve.plateau[0] && i <= curve.plateau[1]) << i;
    }
  }
}

// The forest was trained so that a quarter of the frontal adults of the train split pass.
TEST(SlimmingVote, PassesAboutAQuarterOfFrontalAdults) {
  REQUIRE_PHOTOGRAPHS();
  constexpr int kCanvas = 2000;
  int adults = 0;
  int passing = 0;
  for (const support::LabelledFace& label : support::FacesIn("", support::Split::kVal)) {
    // Goes by the lower end of the age range. A face without an age counts as adult if it comes
    // from the portraits.
    const bool adult =
        label.age ? label.age->from >= 18 && label.age->from < 60 : label.IsIn("portraits");
    if (!adult || label.points.empty() || label.pose() != support::Pose::kFrontal) continue;
    const support::LabelledFace face =
        label.Transformed({label.centre, support::Vec2{kCanvas, kCanvas} * 0.5});
    std::vector<Point> points;
    for (const support::Vec2 point : face.points) points.push_back(Round(point));
    BeautifierFace built =
        BuildBeautifierFace(DetectedFace(face, 1, kCanvas, kCanvas), {kCanvas, kCanvas});
    built.points = points.data();
    built.pointCount = static_cast<int>(points.size());
    const std::optional<SlimmingFeatures> features = MeasureSlimmingFeatures(built);
    ASSERT_TRUE(features);
    ++adults;
    passing += PassesSlimmingVote(*features);
  }
  EXPECT_GT(adults, 200);
  EXPECT_NEAR(1.0 * passing / adults, 0.25, 0.07) << passing << " of " << adults;
}

TEST_F(Recommendation, SmoothsRougherSkinMoreInEveryFormatButIgnoresTheEyes) {
  const auto smoothing = [&](const Rect& rough, int amplitude, ImageFormat format) {
    Picture picture(400, 400, kSkin);
    for (int y = rough.y; y < Bottom(rough); ++y) {
      // Every second pixel gets the amplitude, like a chessboard. At 50, green goes from 160 to
      // 210, so it stays below 255 and doesn't wrap.
      for (int x = rough.x; x < Right(rough); ++x) picture.at(x, y).g += (x + y) % 2 * amplitude;
    }
    frame_ = Frame(picture, format);
    return Recommend()[0];
  };
  face_.genderClass = GENDER_FEMALE;
  EXPECT_EQ(smoothing(face_.firstEyeBox, 40, FORMAT_YUYV), 50);
  EXPECT_EQ(smoothing(face_.rect, 50, FORMAT_YUYV), 150);
  const int moderate = smoothing(face_.rect, 26, FORMAT_YUYV);
  EXPECT_GT(moderate, 50);
  EXPECT_LT(moderate, 150);
  for (const ImageFormat format : {FORMAT_UYVY, FORMAT_NV21, FORMAT_YUV444, FORMAT_GRAY8}) {
    EXPECT_NEAR(smoothing(face_.rect, 26, format), moderate, 5) << support::FormatName(format);
  }
}

TEST_F(Recommendation, ReportsFailuresButStillFillsTheRecord) {
  face_.genderClass = GENDER_FEMALE;
  const BeautifierFace faces[] = {face_, face_};
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    beautifier_.heap = &heap;
    BeautifierParams params[2];
    return BeautifierGetRecommendedConfigurations(beautifier_, frame_.image(), faces, 2, params);
  });

  // The helper's heap must not be used past the helper, so the fixture's own is put back before
  // Recommend runs.
  beautifier_.heap = &heap_;
  for (const Rect rect : {Rect{200, 90, 220, 220}, Rect{90, 90, 40, 220}}) {
    face_.rect = rect;
    EXPECT_EQ(Recommend(Status::kBadArgument)[0], 90) << rect;
  }
}

TEST_F(Recommendation, SurvivesWildPointsBoxesAndAngles) {
  std::mt19937 random(1);
  const auto disturb = [&](int32_t& value) {
    const int32_t wild[] = {INT32_MIN, INT32_MAX, 0, -1, 40000, static_cast<int32_t>(random())};
    if (random() % 10 == 0) value = wild[random() % std::size(wild)];
  };
  const BeautifierFace sound = face_;
  PretendAnalysed(support::kAllFeatures);
  for (int round = 0; round < 150; ++round) {
    face_ = sound;
    face_.ageClass = AGE_ADULT;
    face_.genderClass = GENDER_MALE;
    face_.angle = static_cast<int32_t>(random());
    GiveEyes(10);
    for (Point& point : points_) disturb(round % 2 ? point.x : point.y);
    for (Rect* rect : {&face_.rect, &face_.firstEyeBox, &face_.secondEyeBox}) {
      for (int32_t* value : {&rect->x, &rect->y, &rect->width, &rect->height}) disturb(*value);
    }
    BeautifierParams params;
    const Status status =
        BeautifierGetRecommendedConfigurations(beautifier_, frame_.image(), &face_, 1, &params);
    ASSERT_TRUE(status == Status::kOk || status == Status::kBadArgument) << status;
    ASSERT_EQ(BeautifierSetParameters(beautifier_, &params), Status::kOk);
  }
}

TEST(SlimmingVote, PassesJustAboveItsThreshold) {
  const DecisionTreeNode steady[] = {{.index = 0, .value = 3000}};
  // Tree 7 goes by feature 5: 99 is under its bound of 100 and leads to the leaf of 1979, while
  // 100 leads to 1980. The other trees stay at 3000, so a difference of 1 in one leaf decides the
  // vote.
  const DecisionTreeNode deciding[] = {
      {0, 5, 100, 1, 2, 0}, {.index = 1, .value = 1979}, {.index = 2, .value = 1980}};
  SlimmingForest forest;
  forest.fill(steady);
  forest[7] = deciding;
  SlimmingFeatures features = {};
  features[5] = 99;
  EXPECT_FALSE(PassesSlimmingVote(features, forest));
  features[5] = 100;
  EXPECT_TRUE(PassesSlimmingVote(features, forest));
}

EngineConfiguration RecommendFor(const Portrait& portrait, EngineFace& face) {
  EngineConfiguration configuration = {};
  EXPECT_EQ(ZelGetRecommendedConfigurations(portrait.engine(), portrait.original().image(), &face,
                                            1, &configuration),
            STATUS_OK);
  return configuration;
}

TEST(RecommendationRequest, SlimsWideAdultFacesMoreAtAnyRoll) {
  REQUIRE_PHOTOGRAPHS();
  for (const double roll : {0, 30}) {
    const auto picture = support::LoadStudio("004-neutral").Transformed(0.3, roll);
    const Portrait portrait(picture);
    EngineFace& face = portrait.faces()[0];
    const auto slimming = [&](double widening, int age) {
      const support::LabelledFace& label = picture.faces[0];
      // Scales from the labelled points and not from the face's current ones, so the calls below
      // don't add up.
      for (int i = kJawPoints.first; i < kJawPoints.end(); ++i) {
        face.internalPoints[i] = Round(label.nose + (label.points[i] - label.nose) * widening);
      }
      // The entry after the face points holds the age and gender classes, so the test sets them
      // instead of leaving them to the classifier.
      face.internalPoints[face.pointCount] = {age, GENDER_MALE};
      return RecommendFor(portrait, face).faceSlimmingLevel;
    };
    // 35 is the level for men in the table of class rules; a wide jaw raises it to 68 for an
    // adult, but not for a senior.
    EXPECT_EQ(slimming(1.15, AGE_ADULT), 68) << roll;
    EXPECT_EQ(slimming(0.9, AGE_ADULT), 35) << roll;
    EXPECT_EQ(slimming(1.15, AGE_SENIOR), 35) << roll;
  }
}

TEST(RecommendationRequest, ReadsEditedPointsAndGivesWhatProcessingAccepts) {
  REQUIRE_PHOTOGRAPHS();
  const Portrait portrait(support::LoadStudio("001-smiling").Transformed(0.4));
  EngineFace& face = portrait.faces()[0];
  face.internalPoints[face.pointCount] = {AGE_ADULT, GENDER_FEMALE};
  const EngineConfiguration configuration = RecommendFor(portrait, face);
  EXPECT_EQ(configuration.blemishLevel, 190);
  EXPECT_GT(configuration.eyesEnlargementLevel, 30);
  Frame frame = portrait.original();
  EXPECT_FALSE(IsError(portrait.Process(frame, configuration)));

  // Edits the public points, not the internal ones, and the request has to notice. Eye points out
  // of order give no enlargement.
  std::swap(face.points[12], face.points[15]);
  EXPECT_EQ(RecommendFor(portrait, face).eyesEnlargementLevel, 0);
}

TEST(RecommendationRequest, ClassifiesAFaceStraightFromDetection) {
  REQUIRE_PHOTOGRAPHS();
  auto picture = support::LoadStudio("005-neutral").Transformed(0.6);
  // Leaves a face with no landmarks, as detection gives it, so the request has to find the classes
  // itself.
  picture.faces[0].points.clear();
  const Portrait portrait(picture);
  EngineFace& face = portrait.faces()[0];
  RecommendFor(portrait, face);
  ASSERT_NE(face.internalPoints, nullptr);
  EXPECT_NE(face.points, nullptr);
  EXPECT_EQ(face.pointCount, 0);
  // With no face points in front of them, the classes are at index 0.
  EXPECT_EQ(face.internalPoints[0], (Point{AGE_ADULT, GENDER_MALE}));
}

TEST(RecommendationRequest, ChecksItsArgumentsBeforeSettingItsFlag) {
  const Portrait portrait({Picture(64, 64, kSkin)});
  const EngineImage* image = portrait.original().image();
  Engine* engine = portrait.engine();
  const uint32_t& flags = static_cast<EngineObject*>(engine)->operationFlags;
  EngineFace face = {.id = 1, .rect = {40, 0, 32, 32}};
  // The 7 is a marker: it must still be there after the last call.
  EngineConfiguration out = {.blushLevel = 7};
  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, nullptr, &face, 1, &out), -4);
  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, image, nullptr, 1, &out), -4);
  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, image, &face, -1, &out), -4);
  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, image, &face, 1, nullptr), -4);
  EXPECT_EQ(flags, 0u);
  // No faces is a valid request, and it is the first here to get as far as setting the flag.
  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, image, &face, 0, &out), 0);
  EXPECT_EQ(flags, kRanGetRecommendedConfigurations);

  EXPECT_EQ(ZelGetRecommendedConfigurations(engine, image, &face, 1, &out), -4) << "outside";
  EXPECT_EQ(out.blushLevel, 7);
  // The face is a local one, so point arrays that a request may have given it are freed here.
  ReleasePointArrays(DefaultHeap(), {&face, 1});
}

}  // namespace
}  // namespace mirel
