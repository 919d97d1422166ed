#include "tests/effects/eyes/drawn_eyes.h"

#include <random>

#include "effects/eyes/eye_effects.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using test::DrawnEyes;
using test::DrawnFaces;

// NV21 never reaches an effect.
constexpr ImageFormat kFormats[] = {FORMAT_YUYV,    FORMAT_UYVY, FORMAT_YUV422P,
                                    FORMAT_YUV420P, FORMAT_NV12, FORMAT_YUV444P};

constexpr Status (*kEffects[])(const Beautifier&) = {
    ApplyEyeshadow,       ApplyEyeliner,   ApplyMascara,           ApplyCatchlight,
    ApplyEyesEnlargement, ApplyEyeCircles, RunEyesEnhancementStage};

const std::vector<DrawnEyes> kCouple = {{{100, 100}}, {{300, 100}}};

TEST(EyeCircles, OnlyLightensAndLeavesTheEyesAlone) {
  for (const ImageFormat format : kFormats) {
    for (const double degrees : {0.0, 30.0, 90.0}) {
      DrawnFaces scene({400, 260}, {{{200, 100}, degrees, 1.5}}, format);
      ASSERT_EQ(scene.Apply(ApplyEyeCircles), Status::kOk);
      int lightened = 0;
      for (int y = 0; y < scene.result.height(); ++y) {
        for (int x = 0; x < scene.result.width(); ++x) {
          const int change = scene.result.luma(x, y) - scene.original.luma(x, y);
          ASSERT_GE(change, 0) << Point{x, y} << ", " << degrees;
          lightened += change > 0;
        }
      }
      EXPECT_GT(lightened, 0);
    }
  }
}

TEST(EyeEffects, SayWhenTheyHaveNothingToWorkOn) {
  constexpr Status kOk = Status::kOk;
  constexpr Status kNone = Status::kNotApplicable;
  const struct {
    const char* name;
    void (*spoil)(Beautifier&);
    std::array<Status, 7> results;  // As in kEffects.
    std::array<bool, 7> changes;
  } cases[] = {
      {"no faces",
       [](Beautifier& b) {
         b.faceEntries = {};
         b.inputFaces = {};
       },
       {kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
      {"no landmarks",
       [](Beautifier& b) { b.faceEntries[0].landmarksPlausible = false; },
       {kNone, kNone, kNone, kOk, kOk, kOk, kOk},
       {false, false, false, true, true, true, true}},
      {"no record",
       [](Beautifier& b) { b.faceRecords = {}; },
       {kOk, kOk, kOk, kOk, kNone, kOk, kOk},
       {true, true, true, false, false, true, true}},
      {"a pair of irises that analysis refused",
       [](Beautifier& b) {
         b.faceRecords[0].irisFound = b.faceRecords[0].catchlightAccepted = false;
       },
       {kOk, kOk, kOk, kOk, kNone, kOk, kOk},
       {true, true, true, false, false, true, true}},
      {"an eye box that misses the face",
       [](Beautifier& b) {
         b.faceEntries[0].secondEyeBox = {0, 0, 10, 10};
       },
       {kOk, kOk, kOk, Status::kBadArgument, Status::kBadArgument, kOk, kOk},
       {true, true, true, false, false, true, true}},
      // Eyes enhancement gives the result of the last eye.
      {"an eye box past the edge of the work image",
       [](Beautifier& b) {
         b.faceEntries[0].secondEyeBox = {150, 60, 60, 20};
       },
       {kOk, kOk, kOk, kOk, kOk, kOk, kNone},
       {true, true, true, true, true, true, true}},
      {"eyes whose corners coincide",
       [](Beautifier& b) {
         Point* points = b.faceEntries[0].points;
         points[15] = points[12];
         points[21] = points[18];
       },
       {kOk, kOk, kOk, kOk, kOk, kOk, kOk},
       {false, false, false, true, true, true, true}},
  };
  for (const auto& [name, spoil, results, changes] : cases) {
    DrawnFaces scene({200, 200}, {{{100, 100}}});
    spoil(scene.beautifier);
    for (size_t i = 0; i < std::size(kEffects); ++i) {
      EXPECT_EQ(scene.Apply(kEffects[i]), results[i]) << name << ", effect " << i;
      EXPECT_EQ(scene.result != scene.original, changes[i]) << name << ", effect " << i;
    }
  }
}

TEST(EyeEffects, ReportAFailedAllocationEvenWhenALaterFaceSucceeds) {
  DrawnFaces scene({400, 200}, kCouple);
  for (const auto effect : kEffects) {
    test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
      scene.beautifier.heap = &heap;
      return scene.Apply(effect);
    });
  }
}

// The sanitizers are the judges of this one.
TEST(EyeEffects, StayInsideTheImageForFacesAtTheBorderAndWildValues) {
  std::minstd_rand random(13);
  const auto between = [&](int low, int high) {
    return low + static_cast<int>(random() % (high - low + 1));
  };
  for (int round = 0; round < (test::kSlowBuild ? 100 : 400); ++round) {
    const Size size = {2 * between(1, round % 10 == 0 ? 1000 : 80), 2 * between(1, 70)};
    const DrawnEyes face = {{between(0, size.width), between(0, size.height)},
                            1.0 * between(-180, 180),
                            between(10, 150) / 100.0};
    DrawnFaces scene(size, {face}, kFormats[round % std::size(kFormats)]);
    Beautifier& beautifier = scene.beautifier;
    if (round % 4 == 0) {
      const int reach = round % 8 == 0 ? kMaxPointCoordinate : 300;
      for (int i = 0; i < 6; ++i) {
        beautifier.faceEntries[0].points[between(12, 23)] = {between(-reach, reach),
                                                             between(-reach, reach)};
      }
      FaceCacheRecord& record = beautifier.faceRecords[0];
      for (IrisResult* iris : {&record.firstIris, &record.secondCatchlightIris}) {
        iris->irisCenter = {between(-reach, reach), between(-reach, reach)};
        iris->irisRadius = round % 16 == 0 ? INT32_MAX : between(-2, 200);
        iris->irisTopEdge = between(-reach, reach);
      }
      record.irisFaceWidth = between(-2, 200);
      record.catchlightFaceWidth = between(-2, 200);
    }
    if (round % 4 == 1) beautifier.inputFaces = {};
    for (const auto effect : kEffects) EXPECT_NE(scene.Apply(effect), Status::kOutOfMemory);
  }
}

}  // namespace
}  // namespace mirel
