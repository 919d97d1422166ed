// The beautifier object: its factory, its parameter record, its status record and its face result.
#include "beautifier/operations.h"
#include "beautifier/parameters.h"
#include "beautifier/status_report.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::TestHeap;

// Every block present and off.
BeautifierParams Record(uint32_t size = sizeof(BeautifierParams)) {
  // Only the stated size changes; the storage behind it is always a whole record. A test can thus
  // claim a shorter record while the blocks past that size still hold values.
  BeautifierParams params = BlankParams();
  params.size = size;
  return params;
}

Status Set(Beautifier& beautifier, const BeautifierParams& params) {
  return BeautifierSetParameters(beautifier, &params);
}

TEST(BeautifierCreate, RefusesMissingArgumentsAndRecordsThatItCannotSet) {
  TestHeap heap;
  const BeautifierParams params = Record();
  BeautifierParams refused = Record(100);
  // A pointer that is not null to begin with, so that finding null afterwards proves the factory
  // wrote it. It is set again before each call, since the call before has already cleared it.
  VxBeautifier stale = {};
  VxBeautifier* created = &stale;
  EXPECT_EQ(VxBeautifierCreate(&heap, &params, nullptr), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(VxBeautifierCreate(nullptr, &params, &created), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(created, nullptr);
  created = &stale;
  EXPECT_EQ(VxBeautifierCreate(&heap, nullptr, &created), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(created, nullptr);
  created = &stale;
  EXPECT_EQ(VxBeautifierCreate(&heap, &refused, &created), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(created, nullptr);
  // A refusing factory keeps no block and does not destroy the heap it was given, which stays with
  // the caller. After a success the heap belongs to the beautifier and goes with it.
  EXPECT_EQ(heap.liveBlocks(), 0u);
  EXPECT_EQ(heap.destroyCalls(), 0);
  EXPECT_EQ(VxHeapCreate(), STATUS_NOT_SUPPORTED);
}

TEST(BeautifierCreate, StartsFromItsRecordAndDestroysItsHeapLast) {
  TestHeap heap;
  BeautifierParams params = Record();
  params.smoothingVariant = 2;
  params.blush.level = 40;
  VxBeautifier* created = nullptr;
  ASSERT_EQ(VxBeautifierCreate(&heap, &params, &created), STATUS_OK);
  const Beautifier& beautifier = *static_cast<Beautifier*>(created);
  // Creation applies the record as a call to set parameters would, and leaves that call's bit and
  // no other.
  EXPECT_EQ(beautifier.operationFlags, kRanSetParameters);
  EXPECT_EQ(beautifier.skinChromaRadius, 15);
  EXPECT_EQ(beautifier.skinSmoothingVariant, 2);
  EXPECT_EQ(beautifier.skinSmoothingType, 1u);
  EXPECT_EQ(beautifier.enabledFeatures, FEATURE_BLUSH);
  EXPECT_FALSE(beautifier.faceRecords);
  // The object is freed here, and the reference above with it, so all checks of its fields have to
  // come first.
  created->ops->destroy(created);
  EXPECT_EQ(heap.liveBlocks(), 0u);
  EXPECT_EQ(heap.destroyCalls(), 1);

  test::ExpectSurvivesEachFailedAllocation([&](TestHeap& failing) {
    VxBeautifier* made = nullptr;
    const Status status = FromCode(VxBeautifierCreate(&failing, &params, &made));
    // A pointer comes out exactly when the status is kOk, so a caller may go by either.
    EXPECT_EQ(made != nullptr, status == Status::kOk);
    if (made != nullptr) made->ops->destroy(made);
    return status;
  });
}

TEST(SetParameters, TakesFourSizesAndChecksEveryCoveredBlockSizeBeforeTakingAnything) {
  TestHeap heap;
  Beautifier beautifier;
  beautifier.heap = &heap;
  // The size has to be one of the four exactly; being large enough does not help. 88 and 100 lie
  // between accepted sizes and are refused, as are 79 and 191, one byte short of an accepted size.
  const struct {
    uint32_t size;
    Status status;
  } sizes[] = {{79, Status::kBadArgument},  {80, Status::kOk}, {84, Status::kOk},
               {88, Status::kBadArgument},  {92, Status::kOk}, {100, Status::kBadArgument},
               {191, Status::kBadArgument}, {192, Status::kOk}};
  for (const auto [size, status] : sizes) EXPECT_EQ(Set(beautifier, Record(size)), status) << size;
  EXPECT_EQ(BeautifierSetParameters(beautifier, nullptr), Status::kBadArgument);

  // A wrong size refuses the record even for a block that is off.
  BeautifierParams params = Record();
  params.flags = PARAMS_SMALL_FACES;
  params.smoothingVariant = 1;
  params.eyesEnhancement.level = 70;
  // The one fault in a record that otherwise changes the flags, the variant and a level. None of
  // those changes may arrive, so the sizes must be checked before the first value is stored.
  params.skinSmoothing.size = 8;
  // Cleared so that the bit seen below can only come from the refused call: a record that is
  // refused still counts as an attempt.
  beautifier.operationFlags = 0;
  EXPECT_EQ(Set(beautifier, params), Status::kBadArgument);
  EXPECT_EQ(beautifier.operationFlags, kRanSetParameters);
  EXPECT_EQ(beautifier.paramsFlags, Record().flags);
  EXPECT_EQ(beautifier.skinSmoothingVariant, 3);
  EXPECT_EQ(beautifier.eyesEnhancementLevel, 0);

  // Blocks past the size are not looked at.
  params = Record(92);
  // This block starts past byte 92, so its wrong size does no harm here, though in a whole record
  // it would.
  params.catchlight.size = 3;
  EXPECT_EQ(Set(beautifier, params), Status::kOk);
  // None of the calls above, accepted or refused, asked the heap for memory.
  EXPECT_EQ(heap.requests(), 0);
}

TEST(SetParameters, LeavesTheFeaturesPastAShortRecordAsTheyWere) {
  Beautifier beautifier;
  BeautifierParams whole = Record();
  whole.deflash.level = 20;
  whole.faceSlimming.level = 30;
  whole.catchlight = {sizeof(CatchlightBlock), 40, 2};
  whole.blush.level = 50;
  whole.reserved = 0x5eed;
  ASSERT_EQ(Set(beautifier, whole), Status::kOk);
  // Size 80 reaches the deflash block but not face slimming or what follows. Deflash therefore
  // goes from 20 to 0, while slimming keeps its 30 and its feature bit.
  ASSERT_EQ(Set(beautifier, Record(80)), Status::kOk);
  EXPECT_EQ(beautifier.deflashLevel, 0);
  EXPECT_EQ(beautifier.faceSlimmingLevel, 30);
  EXPECT_EQ(beautifier.catchlightLevel, 40);
  EXPECT_EQ(beautifier.blushLevel, 50);
  EXPECT_EQ(beautifier.enabledFeatures, FEATURE_FACE_SLIMMING | FEATURE_CATCHLIGHT | FEATURE_BLUSH);
  EXPECT_EQ(beautifier.reservedParam, 0x5eedu);

  // Size 92 covers face slimming as well, which is now switched off, but still not catchlight or
  // blush.
  ASSERT_EQ(Set(beautifier, Record(92)), Status::kOk);
  EXPECT_EQ(beautifier.faceSlimmingLevel, 0);
  EXPECT_EQ(beautifier.enabledFeatures, FEATURE_CATCHLIGHT | FEATURE_BLUSH);

  // Absent blocks are off too; what a feature had besides its level stays.
  const BeautifierParams absent = {sizeof(BeautifierParams)};
  // Only the size is given, so every block is zero, its own size included. That reads as absent
  // and is no error, unlike a wrong size other than 0.
  ASSERT_EQ(Set(beautifier, absent), Status::kOk);
  EXPECT_EQ(beautifier.enabledFeatures, 0u);
  EXPECT_EQ(beautifier.catchlightLevel, 0);
  EXPECT_EQ(beautifier.catchlightType, 2);
  EXPECT_EQ(beautifier.reservedParam, 0u);
}

TEST(SetParameters, ClampsSomeTypesAndRefusesABlockWithAnotherOutOfRange) {
  Beautifier beautifier;
  BeautifierParams params = Record();
  // Values outside the range move to its nearer end: the top type goes from 0 to 1 and the bottom
  // type from 9 to 6. In the same way an eyeshadow type of 7 becomes 4.
  params.mascara = {sizeof(MascaraBlock), 10, 0, 9};
  params.eyeshadow.level = 10;
  params.eyeshadow.type = 7;
  params.eyeliner = {sizeof(TypedFeatureBlock), 10, 9};
  params.lipSharpening = {sizeof(TypedFeatureBlock), 10, 0};
  // 0x101 has a low byte of 1, so it is stored as type 1 and not refused as out of range.
  params.skinSmoothing = {sizeof(SkinSmoothingBlock), 10, 0x101, 2};
  ASSERT_EQ(Set(beautifier, params), Status::kOk);
  EXPECT_EQ(beautifier.mascaraTopType, 1);
  EXPECT_EQ(beautifier.mascaraBottomType, 6);
  EXPECT_EQ(beautifier.eyeshadowType, 4);
  EXPECT_EQ(beautifier.eyelinerType, 6);
  EXPECT_EQ(beautifier.lipsharpeningType, 1);
  EXPECT_EQ(beautifier.skinSmoothingType, 1u);  // The low byte, which is what names the type.
  EXPECT_EQ(beautifier.skinSmoothingMode, 2);

  // Each refused block leaves itself and the blocks after it as they were, and those before it
  // taken.
  const auto refusing = [](auto setUp) {
    // Each record has good smoothing and blemish blocks, and setUp then spoils one other block.
    // Smoothing is taken before the spoiled block and blemish after it, so 30 and 0 show where the
    // work stopped.
    BeautifierParams refused = Record();
    refused.skinSmoothing = {sizeof(SkinSmoothingBlock), 30, 3, 1};
    refused.blemish.level = 70;
    setUp(refused);
    return refused;
  };
  const BeautifierParams refused[] = {
      refusing([](BeautifierParams& p) {
        p.catchlight = {sizeof(CatchlightBlock), 5, 6};
      }),
      refusing([](BeautifierParams& p) {
        p.skinToning = {sizeof(SkinToningBlock), 5, 0, 1};
      }),
      refusing([](BeautifierParams& p) {
        p.skinToning = {sizeof(SkinToningBlock), 5, 1, 3};
      }),
  };
  for (const BeautifierParams& record : refused) {
    // Puts smoothing back to level 10, so that the 30 found below must come from the refused
    // record.
    ASSERT_EQ(Set(beautifier, params), Status::kOk);
    EXPECT_EQ(Set(beautifier, record), Status::kBadArgument);
    EXPECT_EQ(beautifier.skinSmoothingLevel, 30);
    EXPECT_EQ(beautifier.skinSmoothingType, 3u);
    EXPECT_EQ(beautifier.blemishLevel, 0);
    EXPECT_EQ(beautifier.catchlightLevel, 0);
    EXPECT_EQ(beautifier.skinToningLevel, 0);
    EXPECT_EQ(beautifier.enabledFeatures & (FEATURE_CATCHLIGHT | FEATURE_SKIN_TONING), 0u);
  }
  // Each pair oversteps one end of one range and is good otherwise: types 0 and 4, modes 0 and 3.
  // Smoothing refuses such values, while the types above were moved into range.
  const struct {
    uint32_t type;
    uint32_t mode;
  } badSmoothing[] = {{0, 1}, {4, 1}, {1, 0}, {1, 3}};
  for (const auto [type, mode] : badSmoothing) {
    ASSERT_EQ(Set(beautifier, Record()), Status::kOk);
    BeautifierParams smoothing = Record();
    smoothing.skinSmoothing = {sizeof(SkinSmoothingBlock), 20, type, mode};
    EXPECT_EQ(Set(beautifier, smoothing), Status::kBadArgument) << type << " " << mode;
    EXPECT_EQ(beautifier.skinSmoothingLevel, 0);
    EXPECT_EQ(beautifier.enabledFeatures, 0u);
  }

  // The variant is always taken; the smoothing type only from a block that is on.
  const struct {
    // A word out of range falls back to 3 and not to the nearest variant: 0 gives 3, not 1.
    int32_t word;
    int variant;
  } variants[] = {{0, 3}, {1, 1}, {3, 3}, {4, 3}};
  for (const auto [word, variant] : variants) {
    params = Record();
    params.smoothingVariant = word;
    ASSERT_EQ(Set(beautifier, params), Status::kOk);
    EXPECT_EQ(beautifier.skinSmoothingVariant, variant) << word;
    EXPECT_EQ(beautifier.skinSmoothingType, 1u);
  }
}

TEST(SetParameters, StoresColoursAsYuvAndTheStylesAsGiven) {
  // The values match the full-range BT.601 weights with the fraction dropped. For red, U is 128 -
  // 0.1687 * 255 = 84.97 and is stored as 84, where rounding would give 85. Greys have 128 for
  // both U and V.
  const struct {
    Rgb rgb;
    Yuv yuv;
  } colours[] = {{{255, 0, 0}, {76, 84, 255}},
                 {{254, 140, 107}, {170, 92, 187}},
                 {{255, 255, 255}, {255, 128, 128}},
                 {{0, 0, 0}, {0, 128, 128}},
                 {{0, 0, 255}, {29, 255, 107}}};
  for (const auto& [rgb, yuv] : colours) {
    // A new object for each colour, so that a conversion that stored nothing cannot pass on the
    // colour before it.
    Beautifier beautifier;
    BeautifierParams params = Record();
    params.skinToning = {sizeof(SkinToningBlock), 5, 1, 1, rgb};
    params.blush = {sizeof(BlushBlock), 5, rgb};
    // Only the third of the three colours is set, and it is looked for at index 2, so a mix-up of
    // the slots would show.
    params.eyeshadow = {sizeof(EyeshadowBlock), 5, 1, {{}, {}, rgb}};
    params.lipstick = {sizeof(LipColorBlock), 5, 200, rgb};
    params.lipliner = {sizeof(LipColorBlock), 5, 9, rgb};
    ASSERT_EQ(Set(beautifier, params), Status::kOk);
    EXPECT_EQ(beautifier.blushYuv, yuv) << int{rgb.r} << " " << int{rgb.g} << " " << int{rgb.b};
    EXPECT_EQ(beautifier.eyeshadowYuv[2], yuv);
    EXPECT_EQ(beautifier.lipstickYuv, yuv);
    EXPECT_EQ(beautifier.liplinerYuv, yuv);
    // Skin toning is compared by its U and V alone.
    EXPECT_EQ(beautifier.foundationU, yuv.u);
    EXPECT_EQ(beautifier.foundationV, yuv.v);
    // Unlike the types, a style of 200 is stored without being brought into a range.
    EXPECT_EQ(beautifier.lipstickStyle, 200);
    EXPECT_EQ(beautifier.liplinerStyle, 9);
  }
}

TEST(StatusReport, AnswersForTheHighestBitAndForEachKindOfStatus) {
  TestHeap heap;
  HeapPtr<StatusReport> report = NewStatusReport(heap);
  ASSERT_TRUE(report);
  const StatusReportOps& ops = *report->ops;
  // 0x1ffff has bits 0 to 16 set, one for each of the 17 features. In a new report all of them
  // count as not applied and none as an error.
  EXPECT_EQ(ops.getFeaturesWithStatus(report.get(), STATUS_ANY_NOT_APPLIED), 0x1ffffu);
  EXPECT_EQ(ops.getFeaturesWithStatus(report.get(), STATUS_ANY_ERROR), 0u);

  // The array is indexed by bit number, whereas the calls take masks; FloorLog2 turns one into the
  // other.
  report->status[FloorLog2(FEATURE_BLEMISH)] = STATUS_NOT_SUPPORTED;
  report->status[FloorLog2(FEATURE_EYES_ENHANCEMENT)] = STATUS_OK;
  report->status[FloorLog2(FEATURE_TEETH_WHITENING)] = STATUS_CANCELLED;
  EXPECT_EQ(ops.getFeatureStatus(report.get(), FEATURE_BLEMISH), STATUS_NOT_SUPPORTED);
  // Bits 0 and 1 are both set and the higher one answers. Only eyes enhancement was given
  // STATUS_OK, so that is the status of bit 1.
  EXPECT_EQ(ops.getFeatureStatus(report.get(), 0x3), STATUS_OK);
  // Bit 17 is one past the last feature, and 0 has no highest bit at all; both are refused.
  EXPECT_EQ(ops.getFeatureStatus(report.get(), 0x20000), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ops.getFeatureStatus(report.get(), 0), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ops.getFeaturesWithStatus(report.get(), STATUS_ANY_ERROR), FEATURE_BLEMISH);
  // Cancelled has a place of its own: it is missing from the errors above, but is still among the
  // features not applied below.
  EXPECT_EQ(ops.getFeaturesWithStatus(report.get(), STATUS_CANCELLED), FEATURE_TEETH_WHITENING);
  EXPECT_EQ(ops.getFeaturesWithStatus(report.get(), STATUS_ANY_NOT_APPLIED),
            0x1ffffu & ~(FEATURE_BLEMISH | FEATURE_EYES_ENHANCEMENT));

  // A record without its heap is not the releaser's to free.
  StatusReport* raw = report.release();
  // The smart pointer has given up the block, so only ops.release can free it. The call without a
  // heap leaves the block alive, which is why raw may still be written to afterwards.
  raw->heap = nullptr;
  ops.release(raw);
  EXPECT_EQ(heap.liveBlocks(), 1u);
  raw->heap = &heap;
  ops.release(raw);
  EXPECT_EQ(heap.liveBlocks(), 0u);
}

TEST(FaceResult, GivesTheEnabledFeaturesBeforeAnalysisAndThenTheFaceMaskOfTheId) {
  TestHeap heap;
  Beautifier beautifier;
  beautifier.heap = &heap;
  BeautifierParams params = Record();
  params.lipstick.level = 90;
  ASSERT_EQ(Set(beautifier, params), Status::kOk);

  // Starts at a value that no answer here has, so a call that leaves it alone is noticed.
  FeatureMask features = 1;
  // Without face records the status is an error, yet the mask is filled in. A caller that drops
  // the output on failure loses the enabled features.
  EXPECT_EQ(BeautifierGetFaceResult(beautifier, 1, &features), Status::kBadArgument);
  EXPECT_EQ(features, FEATURE_LIPSTICK);
  EXPECT_TRUE(beautifier.operationFlags & kRanGetFaceResult);
  EXPECT_EQ(BeautifierGetFaceResult(beautifier, 1, nullptr), Status::kBadArgument);

  // Stands in for an analysis that found two faces. The ids are neither 0 and 1 nor in sequence,
  // so a lookup by position would fail.
  beautifier.faceRecords = HeapArray<FaceCacheRecord>::Allocate(heap, 2);
  beautifier.faceRecords[0] = {.faceId = 3, .faceMask = FEATURE_BLUSH | FEATURE_DEFLASH};
  beautifier.faceRecords[1] = {.faceId = 7, .faceMask = FEATURE_SKIN_SMOOTHING};
  EXPECT_EQ(BeautifierGetFaceResult(beautifier, 3, &features), Status::kOk);
  // Lipstick is the only feature enabled, and it is not in this mask: once records exist, the
  // face's own mask answers alone.
  EXPECT_EQ(features, FEATURE_BLUSH | FEATURE_DEFLASH);
  EXPECT_EQ(BeautifierGetFaceResult(beautifier, 9, &features), Status::kBadArgument);
  // With records present, an unknown id clears the mask and does not fall back to the enabled
  // features.
  EXPECT_EQ(features, 0u);
}

}  // namespace
}  // namespace mirel
