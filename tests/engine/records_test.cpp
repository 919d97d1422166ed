// The records that the engine's requests share: the configuration as the beautifier's parameter
// record, the beautifier's face record, and the points that move between a face's two arrays.
#include <cstring>
#include <vector>

#include "engine/configuration.h"
#include "engine/faces.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// Distinct values, and a level whose low byte alone reaches the beautifier.
EngineConfiguration DistinctConfiguration() {
  EngineConfiguration c;
  // Clearing the whole record also zeroes any padding between fields, since the round trip below
  // ends in a memcmp over every byte.
  std::memset(&c, 0, sizeof(c));
  c.skinSmoothingLevel = 11, c.skinSmoothingMode = 2, c.skinSmoothingType = 3;
  c.eyesEnhancementLevel = 12, c.teethWhiteningLevel = 13;
  c.skinToningLevel = 14, c.skinToningMode = 1, c.skinToningType = 5;
  c.foundationColor = {21, 22, 23};
  c.eyesEnlargementLevel = 15, c.deflashLevel = 16, c.faceSlimmingLevel = 17;
  c.catchlightLevel = 18, c.catchlightType = 4;
  c.blushLevel = 19, c.blushColor = {24, 25, 26};
  c.mascaraLevel = 20, c.mascaraTopType = 6, c.mascaraBottomType = 2;
  c.eyeshadowLevel = 27, c.eyeshadowType = 3;
  c.eyeShadowColor1 = {31, 32, 33}, c.eyeShadowColor2 = {34, 35, 36};
  c.eyeShadowColor3 = {37, 38, 39};
  c.lipstickLevel = 28, c.lipstickColor = {41, 42, 43};
  c.eyelinerLevel = 29, c.eyelinerType = 5;
  c.liplinerLevel = 30, c.liplinerColor = {44, 45, 46};
  c.lipsharpeningLevel = 47, c.lipsharpeningType = 2;
  // 256 + 49 is 305, or 0x131, whose low byte is 0x31, or 49. That is the value the test expects
  // at offset 184 and again after the way back.
  c.eyeCirclesLevel = 48, c.blemishLevel = 256 + 49;
  return c;
}

// Goes one way with ToParams and checks raw bytes, then back with ToConfiguration and checks the
// whole record. Going there and back alone would not notice two fields swapped in both directions;
// the offsets do.
TEST(Configuration, LandsAtTheParameterRecordsOffsetsAndComesBackWhole) {
  const BeautifierParams params = ToParams(DistinctConfiguration());
  std::vector<uint8_t> bytes(sizeof(params));
  std::memcpy(bytes.data(), &params, sizeof(params));
  // Joins four bytes with the lowest first, so it reads a word as a little-endian machine stores
  // it.
  const auto word = [&](int offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           bytes[offset + 3] << 24;
  };
  // Offset, then 4 for a word or 1 for a byte, then the value.
  const int kFields[][3] = {
      {0, 4, 192},  {4, 4, 3},    {8, 4, 3},    {12, 4, 16},  {16, 1, 11},  {20, 4, 3},
      {24, 4, 2},   {28, 4, 20},  {32, 1, 14},  {36, 4, 5},   {40, 4, 1},   {44, 1, 21},
      {45, 1, 22},  {46, 1, 23},  {48, 4, 8},   {52, 1, 13},  {56, 4, 8},   {60, 1, 12},
      {64, 4, 8},   {68, 1, 15},  {72, 4, 8},   {76, 1, 16},  {80, 4, 8},   {84, 1, 17},
      {88, 4, 12},  {92, 1, 18},  {96, 4, 4},   {100, 4, 8},  {104, 1, 19}, {105, 1, 24},
      {106, 1, 25}, {107, 1, 26}, {108, 4, 8},  {112, 1, 20}, {113, 1, 6},  {114, 1, 2},
      {116, 4, 16}, {120, 1, 27}, {121, 1, 3},  {122, 1, 31}, {126, 1, 35}, {130, 1, 39},
      {132, 4, 12}, {136, 1, 28}, {137, 1, 0},  {138, 1, 41}, {140, 1, 43}, {144, 4, 8},
      {148, 1, 29}, {149, 1, 5},  {152, 4, 12}, {156, 1, 30}, {157, 1, 0},  {158, 1, 44},
      {160, 1, 46}, {164, 4, 8},  {168, 1, 47}, {169, 1, 2},  {172, 4, 8},  {176, 1, 48},
      {180, 4, 8},  {184, 1, 49}, {188, 4, 0}};
  // Stops the test on another size, because the table reads up to the word at 188, which ends at
  // byte 192.
  ASSERT_EQ(bytes.size(), 192u);
  // Colours are sampled rather than read in full. With three packed bytes to a colour, 122 is the
  // first channel of eyeShadowColor1 (31), 126 the second of eyeShadowColor2 (35) and 130 the
  // third of eyeShadowColor3 (39), so a shifted colour shows.
  for (const auto& [offset, width, value] : kFields) {
    EXPECT_EQ(width == 4 ? word(offset) : bytes[offset], value) << "at " << offset;
  }

  EngineConfiguration expected = DistinctConfiguration();
  expected.blemishLevel = 49;
  EngineConfiguration back;
  // A byte that ToConfiguration leaves unwritten keeps 0xa5, which no expected byte equals, and so
  // fails the memcmp.
  std::memset(&back, 0xa5, sizeof(back));
  ToConfiguration(params, back);
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
}

// Eyes 60 apart give boxes of side 30 centred on them, so x is 100 - 15 = 85. In the second case
// half of 150 would be 75, but the left eye is 10 from the border, which limits both boxes to a
// side of 20. An eye on the border shrinks both boxes to nothing at the eyes, and eyes at one
// point give empty boxes.
TEST(BeautifierFace, BoxesEachEyeInHalfTheEyeDistanceWithinTheImage) {
  const struct {
    Point left, right;
    Rect leftBox, rightBox;
  } kCases[] = {
      {{100, 100}, {160, 100}, {85, 85, 30, 30}, {145, 85, 30, 30}},
      {{10, 100}, {160, 100}, {0, 90, 20, 20}, {150, 90, 20, 20}},  // 10 from the border.
      {{0, 100}, {160, 100}, {0, 100, 0, 0}, {160, 100, 0, 0}},
      {{100, 100}, {100, 100}, {}, {}},
  };
  Point internal[kInternalPointCount] = {};
  // The first internal point doubles as the classification: its first coordinate is expected back
  // as ageClass and its second as genderClass.
  internal[0] = {AGE_ADULT, GENDER_MALE};  // A face classified before it had landmarks.
  for (const auto& c : kCases) {
    const EngineFace face = {.id = 7,
                             .rect = {50, 40, 300, 320},
                             .angle = -12,
                             .leftEye = c.left,
                             .rightEye = c.right,
                             .internalPoints = internal};
    const BeautifierFace built = BuildBeautifierFace(face, {1000, 1000});
    EXPECT_EQ(built.size, sizeof(BeautifierFace));
    EXPECT_EQ(built.id, 7);
    EXPECT_EQ(built.rect, face.rect);
    EXPECT_EQ(built.angle, -12);
    EXPECT_EQ(built.firstEyeBox, c.leftBox) << c.left;
    EXPECT_EQ(built.secondEyeBox, c.rightBox) << c.left;
    // The array's address is handed on even though the count beside it is 0.
    EXPECT_EQ(built.points, internal);
    EXPECT_EQ(built.pointCount, 0);
    EXPECT_EQ(built.ageClass, AGE_ADULT);
    EXPECT_EQ(built.genderClass, GENDER_MALE);
  }
  // Without internal points there is no first point to take the classes from, and both must come
  // out as 0.
  const BeautifierFace unclassified = BuildBeautifierFace({.id = 1}, {1000, 1000});
  EXPECT_EQ(unclassified.ageClass, 0);
  EXPECT_EQ(unclassified.genderClass, 0);
}

TEST(FacePoints, OnlyTheEyesLipsAndLipCurvesPassBetweenTheArrays) {
  // The ranges are inclusive and hold 12, 12 and 6 points, 30 in all.
  const auto editable = [](int i) {
    return (i >= 12 && i <= 23) || (i >= 32 && i <= 43) || (i >= 62 && i <= 67);
  };
  // Each array starts with a value of its own, so a point's value tells which array it came from.
  std::vector<Point> application(FACE_POINT_COUNT, Point{1, 1});
  std::vector<Point> internal(kInternalPointCount, Point{2, 2});
  EngineFace face = {.points = application.data(),
                     .pointCount = FACE_POINT_COUNT,
                     .internalPoints = internal.data()};
  TakeEditedPoints({&face, 1});
  for (int i = 0; i < kInternalPointCount; ++i) {
    EXPECT_EQ(internal[i], (editable(i) ? Point{1, 1} : Point{2, 2})) << i;
  }

  // After the first pass the editable points are 1 in both arrays. Refilling with 3 makes a
  // published point distinguishable from one that was left alone.
  std::ranges::fill(internal, Point{3, 3});
  PublishPoints({&face, 1});
  for (int i = 0; i < FACE_POINT_COUNT; ++i) {
    EXPECT_EQ(application[i], (editable(i) ? Point{3, 3} : Point{1, 1})) << i;
  }
}

}  // namespace
}  // namespace mirel
