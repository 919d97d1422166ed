#include "tests/effects/mouth/drawn_mouths.h"

#include <cmath>

#include "effects/mouth/blush.h"
#include "effects/mouth/lip_mask.h"
#include "effects/mouth/lips.h"
#include "effects/mouth/teeth_whitening.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Vec2;
using test::DrawnFace;
using test::DrawnMouths;
using test::kEffectFormats;
using enum Component;

constexpr test::Effect kEffects[] = {ApplyLipstick, ApplyLipliner, ApplyLipSharpening,
                                     ApplyTeethWhitening, ApplyBlush};

const std::vector<DrawnFace> kCouple = {{{100, 150}}, {{300, 150}}};

TEST(LipMask, CoversTheLipsOrTheirContourAtEveryTurnAndScale) {
  constexpr Size kImage = {480, 400};
  for (const auto& [faceScale, maskScale] : {std::pair{1.0, 1}, {2.0, 2}, {3.6, 4}}) {
    for (const double degrees : {0, 30, 90, 180, -90, -120}) {
      SCOPED_TRACE(testing::Message() << faceScale << " times, " << degrees << " degrees");
      const DrawnFace face = {{240, 200}, degrees, faceScale};
      const DrawnMouths scene(kImage, {face}, FORMAT_GRAY8);
      const Point* points = scene.beautifier.faceEntries[0].points;
      GrayImage lips;
      GrayImage line;
      ASSERT_EQ(BuildLipMask(DefaultHeap(), points, kImage, lips), Status::kOk);
      ASSERT_EQ(BuildLipLineMask(DefaultHeap(), points, kImage, line), Status::kOk);
      ASSERT_EQ(lips.size(), (Size{480 / maskScale, 400 / maskScale}));

      const auto at = [&](const GrayImage& mask, Vec2 place) {
        const int scale = kImage.width / mask.width;
        return mask.at(face(place).x / scale, face(place).y / scale);
      };
      // The opening is taken off at the image's resolution.
      const LipOpening opening(points, kImage);
      const auto inOpening = [&](Vec2 place) {
        bool found = false;
        opening.ForEachLine([&](int across, int near, int far) {
          for (int p = near + 1; p < far; ++p) found |= opening.At(across, p) == face(place);
        });
        return found;
      };
      for (const double side : {-1, 1}) {
        EXPECT_GT(at(lips, {0, side * 13}), 220);
        EXPECT_TRUE(inOpening({0, side * 3}));
        EXPECT_FALSE(inOpening({0, side * 9}));
        EXPECT_EQ(at(lips, {0, side * 23}), 0);
        EXPECT_GT(at(line, {0, side * 17}), 80);
        EXPECT_EQ(at(line, {0, side * 11}), 0);
        EXPECT_EQ(at(line, {0, side * 22}), 0);
      }
    }
  }
}

TEST(Lipstick, FillsAClosedMouthWithoutASeam) {
  const DrawnFace face = {{100, 150}};
  DrawnMouths scene({200, 200}, {face});
  Point* points = scene.beautifier.faceEntries[0].points;
  for (int i = 0; i < 6; ++i) points[62 + i] = face({(i % 3 - 1) * 20.0, 0});
  GrayImage mask;
  ASSERT_EQ(BuildLipMask(DefaultHeap(), points, {200, 200}, mask), Status::kOk);
  for (int y = 136; y < 164; ++y) EXPECT_GT(mask.at(100, y), 250) << y;
}

// What a tooth at the lips may take of the lipstick through a mask drawn at a smaller scale; a
// visibly painted tooth moves by more.
constexpr int kMostOnTeeth = 6;

TEST(Lipstick, LeavesTheTeethOfAnOpenMouthAtEveryTurnAndScale) {
  for (const double scale : {1.0, 2.0, 3.6}) {
    for (const double degrees : {0.0, 20.0, -30.0, 180.0}) {
      SCOPED_TRACE(testing::Message() << scale << " times, " << degrees << " degrees");
      const Size image = {static_cast<int>(160 * scale) + 200, static_cast<int>(120 * scale) + 200};
      const DrawnFace face = {{image.width / 2, image.height / 2}, degrees, scale};
      // With chroma of its own in every pixel, so that no tooth shares it with the lips.
      DrawnMouths scene(image, {face}, FORMAT_YUV444P);
      ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
      EXPECT_GT(scene.Change(kV, face(DrawnMouths::kUpperLip)), 25);
      EXPECT_GT(scene.Change(kV, face(DrawnMouths::kLowerLip)), 25);
      // The teeth, but for the pixel at their edge that they may share with the lips.
      const Vec2 teeth = DrawnMouths::kOpening - Vec2{1.5, 1.5} * (1 / scale);
      const support::Similarity toFace = face.map().Inverse();
      int largest = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const Vec2 place = toFace({1.0 * x, 1.0 * y});
          if (std::hypot(place.x / teeth.x, place.y / teeth.y) >= 1) continue;
          for (const Component chroma : {kU, kV}) {
            largest = std::max(largest, std::abs(scene.Change(chroma, {x, y})));
          }
        }
      }
      EXPECT_LE(largest, kMostOnTeeth);
    }
  }
}

TEST(Lipstick, ColoursTheLipsUpToTheTeethAtEveryScaleOfTheMask) {
  // Drawn at the image's own scale, at half of it and at a quarter.
  for (const double scale : {1.0, 2.0, 3.6}) {
    for (const double degrees : {0.0, 30.0}) {
      SCOPED_TRACE(testing::Message() << scale << " times, " << degrees << " degrees");
      const Size image = {static_cast<int>(160 * scale) + 200, static_cast<int>(120 * scale) + 200};
      const DrawnFace face = {{image.width / 2, image.height / 2}, degrees, scale};
      DrawnMouths scene(image, {face}, FORMAT_YUV444P);
      ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
      // Two to three pixels of lip beyond the teeth, across the middle of the mouth; the curve
      // through the corners and the inner lip points may pass a pixel off the drawn teeth.
      for (const double beyond : {2.5, 3.5}) {
        for (double x = -12; x <= 12; x += 4) {
          for (const double side : {-1, 1}) {
            const double y = side * (DrawnMouths::kOpening.y + beyond / scale);
            EXPECT_GT(scene.Change(kV, face({x, y})), 25) << x << ", " << y;
          }
        }
      }
    }
  }
}

TEST(Lipstick, GivesBackNoGreyishLipBesideTheTeeth) {
  // Bright white teeth, so that the opening is given back beyond a curve that lies inside them.
  constexpr support::Rgba kWhiteTeeth = {236, 236, 230};
  // Nearly grey and less red than the lip, as dark as it and darker.
  for (const support::Rgba band : {support::Rgba{135, 105, 105}, {120, 100, 100}}) {
    for (const double degrees : {0.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << int{band.r} << ", " << degrees << " degrees");
      const DrawnFace face = {{180, 160}, degrees, 1.5};
      DrawnMouths scene({360, 320}, {face}, FORMAT_YUV444P, kWhiteTeeth, band);
      ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
      for (double x = -12; x <= 12; x += 4) {
        for (double beyond = 1; beyond < DrawnMouths::kInnerBand; beyond += 1) {
          const double y = DrawnMouths::kOpening.y + beyond;
          EXPECT_GT(scene.Change(kV, face({x, y})), 25) << x << ", " << y;
        }
      }
    }
  }
}

// Where lipstick gives the opening back, every pixel is given back its colour and its brightness
// together, whichever chroma samples it shares: kept brightness under the painted colour is a
// pink line along the teeth, the painted brightness under the kept colour a dark pixel.
TEST(Lipstick, GivesBackTheColourAndTheBrightnessOfEachPixelTogether) {
  constexpr support::Rgba kWhiteTeeth = {236, 236, 230};
  for (const ImageFormat format : {FORMAT_YUYV, FORMAT_YUV422P, FORMAT_NV12}) {
    for (const double scale : {0.45, 1.0}) {
      for (const double degrees : {0.0, 20.0, -35.0}) {
        SCOPED_TRACE(testing::Message()
                     << "format " << format << ", " << scale << " times, " << degrees);
        const DrawnFace face = {{120, 100}, degrees, scale};
        DrawnMouths scene({240, 200}, {face}, format, kWhiteTeeth);
        ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
        // The opening and the lip just beyond it; at the lips' outer edge the soft mask may colour
        // a chroma sample more than the brightness of one of its pixels.
        const Vec2 near = DrawnMouths::kOpening + Vec2{3, 3} * (1 / scale);
        const support::Similarity toFace = face.map().Inverse();
        int halves = 0;
        for (int y = 40; y < 160; ++y) {
          for (int x = 40; x < 200; ++x) {
            const Vec2 place = toFace({1.0 * x, 1.0 * y});
            if (std::hypot(place.x / near.x, place.y / near.y) >= 1) continue;
            const int luma = std::abs(scene.Change(kY, {x, y}));
            const int chroma =
                std::max(std::abs(scene.Change(kU, {x, y})), std::abs(scene.Change(kV, {x, y})));
            halves += (luma <= 1 && chroma > 6) || (chroma <= 1 && luma > 10);
          }
        }
        EXPECT_EQ(halves, 0);
      }
    }
  }
}

TEST(Lipstick, GivesBackTheTeethBeyondACurveInsideThemUnderAThinLip) {
  // Teeth as bright as the skin, so that only the lip tells them; the upper curve a pixel or two
  // inside them. Above a thin lip the skin lies within the reach in which the lip is looked for.
  constexpr support::Rgba kDullTeeth = {175, 172, 165};
  for (const double scale : {0.35, 0.45, 1.0}) {
    SCOPED_TRACE(testing::Message() << scale << " times");
    const DrawnFace face = {{120, 100}, 0, scale};
    DrawnMouths scene({240, 200}, {face}, FORMAT_YUV444P, kDullTeeth);
    Point* points = scene.beautifier.faceEntries[0].points;
    for (int i = 62; i < 65; ++i) points[i].y += 2;
    ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
    // Across the middle of the mouth; toward the corners the curves meet inside the teeth.
    const int half = static_cast<int>(DrawnMouths::kOpening.x * scale / 2);
    int painted = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 120 - half; x <= 120 + half; ++x) {
        const bool tooth =
            scene.original.luma(x, y) > 150 && std::abs(scene.original.sample(2, x, y) - 128) < 10;
        const int chroma =
            std::max(std::abs(scene.Change(kU, {x, y})), std::abs(scene.Change(kV, {x, y})));
        painted += tooth && chroma > kMostOnTeeth;
      }
    }
    EXPECT_EQ(painted, 0);
  }
}

TEST(Lipstick, ReachesTheBottomOfASmallMouthWhereverItLies) {
  for (int y = 64; y < 72; ++y) {
    const DrawnFace face = {{48, y}, 0, 0.45};
    DrawnMouths scene({96, 96}, {face}, FORMAT_NV12);
    ASSERT_EQ(scene.Apply(ApplyLipstick), Status::kOk);
    EXPECT_LT(scene.Change(kY, face({0, 16})), -5) << y;
  }
}

TEST(LipSharpening, RaisesContrastByLevelAndWidthByType) {
  const DrawnFace face = {{200, 300}, 0, 2};
  DrawnMouths scene({400, 400}, {face});
  const Point speck = face(DrawnMouths::kLowerLip);
  const Channel luma = LumaOf(*scene.original.image());
  luma.at(speck.x, speck.y) += 40;
  const auto gain = [&](int level, int type) {
    scene.beautifier.lipsharpeningLevel = level;
    scene.beautifier.lipsharpeningType = type;
    EXPECT_EQ(scene.Apply(ApplyLipSharpening), Status::kOk);
    return 1 + scene.Change(kY, speck) / 40.0;
  };
  EXPECT_NEAR(gain(1, 3), 1.28, 0.1);
  EXPECT_NEAR(gain(255, 3), 3.47, 0.25);

  // A spot of 5 x 5 pixels is detail only to the wider types.
  for (int i = 0; i < 25; ++i) {
    luma.at(speck.x - 2 + i % 5, speck.y - 2 + i / 5) = luma.at(speck.x, speck.y);
  }
  EXPECT_LT(gain(255, 1) + 0.5, gain(255, 3));
}

TEST(TeethWhitening, FollowsItsCurvesAtOddAndEvenPlacesAndEveryScale) {
  const struct {
    Size image;
    DrawnFace face;
  } cases[] = {{{200, 220}, {{100, 150}}},     {{200, 220}, {{101, 151}}},
               {{260, 260}, {{101, 171}, 30}}, {{260, 200}, {{81, 100}, 90}},
               {{1536, 220}, {{1001, 150}}},   {{3584, 420}, {{1001, 300}, 0, 2}}};
  for (const auto& [image, face] : cases) {
    for (const ImageFormat format : kEffectFormats) {
      if (test::kSlowBuild && image.width > 2000 && format != FORMAT_NV12) continue;
      SCOPED_TRACE(testing::Message() << support::FormatName(format) << " " << face.origin);
      DrawnMouths scene(image, {face}, format);
      ASSERT_EQ(scene.original.luma(face.origin.x, face.origin.y), 128);
      ASSERT_EQ(scene.Apply(ApplyTeethWhitening), Status::kOk);
      EXPECT_NEAR(scene.Change(kY, face.origin), 187 - 128, 2);
      EXPECT_NEAR(scene.Change(kU, face.origin), 14, 2);
      EXPECT_NEAR(scene.Change(kV, face.origin), -7, 1);
      EXPECT_GT(scene.Change(kY, face({-14, 0})), 40);
      EXPECT_GT(scene.Change(kY, face({14, 0})), 40);
      EXPECT_LT(scene.Change(kY, face({0, -16})), 5);
      EXPECT_LT(scene.Change(kY, face({0, 16})), 5);
    }
  }
}

TEST(TeethWhitening, LeavesAnOpeningNoBrighterThanTheLips) {
  // Less red than the lips, as a dull upper lip or a tongue is, but as dark as they are.
  constexpr support::Rgba kDullLip = {120, 60, 70};
  const DrawnFace face = {{100, 150}};
  for (const ImageFormat format : kEffectFormats) {
    SCOPED_TRACE(support::FormatName(format));
    DrawnMouths scene({200, 220}, {face}, format, kDullLip);
    EXPECT_EQ(scene.Apply(ApplyTeethWhitening), Status::kNotApplicable);
    EXPECT_TRUE(scene.result == scene.original);
  }
}

TEST(TeethWhitening, GoesOnPastAFaceWhoseEyeBoxesWereDropped) {
  // Processing drops eye boxes too small to work with, even where analysis has found the mouth.
  DrawnMouths scene({400, 220}, kCouple);
  scene.beautifier.faceEntries[0].firstEyeBox = scene.beautifier.faceEntries[0].secondEyeBox = {};
  EXPECT_EQ(scene.Apply(ApplyTeethWhitening), Status::kOk);
  EXPECT_EQ(scene.Change(kY, kCouple[0].origin), 0);
  EXPECT_GT(scene.Change(kY, kCouple[1].origin), 40);
}

TEST(Blush, KeepsToSkinAndTreatsNeighboursOnce) {
  DrawnMouths alone({400, 200}, {kCouple[0]});
  ASSERT_EQ(alone.Apply(ApplyBlush), Status::kOk);
  const Point cheek = kCouple[0](DrawnMouths::kCheeks[1]);
  EXPECT_GT(alone.Change(kV, cheek), 40);
  EXPECT_EQ(alone.Change(kV, kCouple[0]({0, -41})), 0);

  // The same face twice has the same mask, and two regions.
  DrawnMouths twice({400, 200}, {kCouple[0], kCouple[0]});
  ASSERT_EQ(twice.Apply(ApplyBlush), Status::kOk);
  EXPECT_TRUE(twice.result == alone.result);

  // Blue over the outer cheek.
  const Channel u = ChannelOf(*alone.original.image(), kU);
  for (int y = 0; y < u.height; ++y) {
    for (int x = 0; x < 32; ++x) u.at(x, y) = 200;
  }
  ASSERT_EQ(alone.Apply(ApplyBlush), Status::kOk);
  EXPECT_GT(alone.Change(kV, cheek), 40);
  EXPECT_LT(alone.Change(kV, kCouple[0](DrawnMouths::kCheeks[0])), 2);
}

TEST(MouthEffects, SayWhenTheyHaveNothingToWorkOn) {
  constexpr Status kOk = Status::kOk;
  constexpr Status kNone = Status::kNotApplicable;
  const struct {
    const char* name;
    void (*spoil)(Beautifier&);
    std::array<Status, 5> results;  // As in kEffects.
    std::array<bool, 5> changes;
  } cases[] = {
      {"no faces", [](Beautifier& b) { b.faceEntries = {}; }, {kNone, kNone, kNone, kNone, kNone}},
      {"no landmarks",
       [](Beautifier& b) { b.faceEntries[0].landmarksPlausible = false; },
       {kNone, kNone, kOk, kOk, kOk},
       {false, false, false, true, true}},
      {"no eyes",
       [](Beautifier& b) { b.faceEntries[0].secondEyeBox = {}; },
       {kNone, kOk, kOk, kNone, kNone},
       {false, true}},
      {"no record",
       [](Beautifier& b) { b.faceRecords = {}; },
       {kOk, kOk, kOk, kNone, kOk},
       {true, true, true}},
      {"an empty record",
       [](Beautifier& b) { b.faceRecords[0] = {.faceId = 1}; },
       {kOk, kOk, kOk, kNone, kOk},
       {true, true, true}},
  };
  for (const auto& [name, spoil, results, changes] : cases) {
    DrawnMouths scene({200, 200}, {kCouple[0]});
    spoil(scene.beautifier);
    scene.ExpectEach(kEffects, results, changes, name);
  }
}

TEST(MouthEffects, ReportAFailedAllocationEvenWhenALaterFaceSucceeds) {
  DrawnMouths scene({400, 200}, kCouple);
  scene.ExpectEachSurvivesEachFailedAllocation(kEffects);
}

// The sanitizers are the judges of this one.
TEST(MouthEffects, StayInsideTheImageForFacesAtTheBorderAndWildValues) {
  test::WildScenes wild(11, 80);
  for (int round = 0; round < (test::kSlowBuild ? 150 : 600); ++round) {
    DrawnMouths scene = wild.Next<DrawnMouths>(round);
    if (round % 4 == 0) {
      const int reach = round % 8 == 0 ? kMaxPointCoordinate : 200;
      for (int i = 0; i < 6; ++i) {
        scene.beautifier.faceEntries[0].points[wild.Between(32, 67)] = wild.Within(reach);
      }
      FaceCacheRecord& record = scene.beautifier.faceRecords[0];
      record.firstCheek = {INT32_MAX, wild.Between(-reach, reach), wild.Between(-reach, reach),
                           INT32_MAX};
      record.blushFaceWidth = wild.Between(-2, 200);
      record.mouthFaceWidth = wild.Between(-2, 200);
    }
    for (const auto effect : kEffects) EXPECT_NE(scene.Apply(effect), Status::kOutOfMemory);
  }
}

}  // namespace
}  // namespace mirel
