/*
 * Runs the seven eye effects on drawn faces and checks what they return and whether they change
 * the picture. Most tests build a DrawnEyes scene, which is complete and valid, then damage part
 * of its beautifier before applying the effects. The tables of expected results go by position in
 * kEffects, so the two must be kept in the same order. The last tests turn to failed allocations
 * and to random values, where the outcome matters less than surviving it.
 */
#include "tests/effects/eyes/drawn_eyes.h"

#include "effects/eyes/eye_effects.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using test::DrawnEyes;
using test::DrawnFace;
using test::kEffectFormats;

constexpr test::Effect kEffects[] = {ApplyEyeshadow,         ApplyEyeliner,        ApplyMascara,
                                     ApplyCatchlight,        ApplyEyesEnlargement, ApplyEyeCircles,
                                     RunEyesEnhancementStage};

// Each face's eyes reach 58 to either side of its origin, so in an image 400 wide the two pairs
// stay apart and inside.
const std::vector<DrawnFace> kCouple = {{{100, 100}}, {{300, 100}}};

TEST(EyeCircles, OnlyLightensAndLeavesTheEyesAlone) {
  for (const ImageFormat format : kEffectFormats) {
    for (const double degrees : {0.0, 30.0, 90.0}) {
      DrawnEyes scene({400, 260}, {{{200, 100}, degrees, 1.5}}, format);
      ASSERT_EQ(scene.Apply(ApplyEyeCircles), Status::kOk);
      int lightened = 0;
      for (int y = 0; y < scene.result.height(); ++y) {
        for (int x = 0; x < scene.result.width(); ++x) {
          const int change = scene.result.luma(x, y) - scene.original.luma(x, y);
          // A single darkened pixel ends the test, at whatever turn it appears.
          ASSERT_GE(change, 0) << Point{x, y} << ", " << degrees;
          lightened += change > 0;
        }
      }
      // Without this, an effect that did nothing would pass.
      EXPECT_GT(lightened, 0);
    }
  }
}

TEST(EyeEffects, SayWhenTheyHaveNothingToWorkOn) {
  constexpr Status kOk = Status::kOk;
  constexpr Status kNone = Status::kNotApplicable;
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*spoil)(Beautifier&);
    std::array<Status, 7> results;  // As in kEffects.
    // Where a case leaves this out, as the first does, all seven are false: nothing may change.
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
         // Both flags go, yet the outcomes differ: catchlight still returns kOk without changing
         // anything, while enlargement returns kNone.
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
         // Columns 150 to 210 in a scene 200 wide. The last effect returns kNone although it has
         // changed the picture, which is why status and change are listed separately.
         b.faceEntries[0].secondEyeBox = {150, 60, 60, 20};
       },
       {kOk, kOk, kOk, kOk, kOk, kOk, kNone},
       {true, true, true, true, true, true, true}},
      {"eyes whose corners coincide",
       [](Beautifier& b) {
         // 12 and 15 are the corners of the first eye, 18 and 21 those of the second. The three
         // make-up effects then return kOk but paint nothing.
         Point* points = b.faceEntries[0].points;
         points[15] = points[12];
         points[21] = points[18];
       },
       {kOk, kOk, kOk, kOk, kOk, kOk, kOk},
       {false, false, false, true, true, true, true}},
  };
  for (const auto& [name, spoil, results, changes] : cases) {
    // A new scene for each case, so that no damage carries over to the next.
    DrawnEyes scene({200, 200}, {{{100, 100}}});
    spoil(scene.beautifier);
    scene.ExpectEach(kEffects, results, changes, name);
  }
}

TEST(EyeEffects, ReportAFailedAllocationEvenWhenALaterFaceSucceeds) {
  DrawnEyes scene({400, 200}, kCouple);
  scene.ExpectEachSurvivesEachFailedAllocation(kEffects);
}

// The sanitizers are the judges of this one.
TEST(EyeEffects, StayInsideTheImageForFacesAtTheBorderAndWildValues) {
  test::WildScenes wild(13, 150);
  for (int round = 0; round < (test::kSlowBuild ? 100 : 400); ++round) {
    DrawnEyes scene = wild.Next<DrawnEyes>(round);
    Beautifier& beautifier = scene.beautifier;
    // Every fourth round is wild. Rounds 0, 8 and 16 use the largest coordinates, rounds 4, 12 and
    // 20 stay within 300.
    if (round % 4 == 0) {
      const int reach = round % 8 == 0 ? kMaxPointCoordinate : 300;
      for (int i = 0; i < 6; ++i) {
        beautifier.faceEntries[0].points[wild.Between(12, 23)] = wild.Within(reach);
      }
      FaceCacheRecord& record = beautifier.faceRecords[0];
      // One iris from each pair, so that a wild iris is also met beside a plausible one.
      for (IrisResult* iris : {&record.firstIris, &record.secondCatchlightIris}) {
        iris->irisCenter = wild.Within(reach);
        // Adding a positive coordinate to INT32_MAX overflows 32 bits, so this catches sums made
        // without care for width.
        iris->irisRadius = round % 16 == 0 ? INT32_MAX : wild.Between(-2, 200);
        iris->irisTopEdge = wild.Between(-reach, reach);
      }
      record.irisFaceWidth = wild.Between(-2, 200);
      record.catchlightFaceWidth = wild.Between(-2, 200);
    }
    // Falls in rounds 1, 5, 9 and so on, never together with the wild values above.
    if (round % 4 == 1) beautifier.inputFaces = {};
    for (const auto effect : kEffects) EXPECT_NE(scene.Apply(effect), Status::kOutOfMemory);
  }
}

}  // namespace
}  // namespace mirel
