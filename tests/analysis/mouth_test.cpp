#include "analysis/mouth/mouth_candidates.h"
#include "analysis/mouth/mouth_lines.h"
#include "tests/analysis/drawn_face.h"
#include "tests/image/planes.h"

namespace mirel::test {
namespace {

using support::Frame;

TEST(MouthLines, TiesLeadTheLipsTowardEachOther) {
  const GrayImage flat = FlatPlane({7, 5}, 140);
  std::vector<int32_t> path(7);
  TracePathA(flat, {3, 2}, 6, path);
  EXPECT_EQ(path, Samples({4, 4, 3, 2, 3, 4, 4}));
  TracePathB(flat, {3, 2}, 4, path);
  EXPECT_EQ(path, Samples({0, 0, 1, 2, 1, 1, 1}));
}

TEST(MouthCandidates, NeedADeeperValleyBetweenLipsFurtherApart) {
  constexpr int kWidth = 80;
  constexpr int kGapRow = 50;
  const struct {
    int lipOffset;
    int gapRedness;  // Of lips of 20.
    bool found;
  } cases[] = {{14, 15, true},  {14, 17, false}, {25, 13, true},
               {25, 15, false}, {32, 10, true},  {33, 0, false}};
  for (const auto [lipOffset, gapRedness, found] : cases) {
    std::vector<int32_t> profile(100);
    for (int y = 0; y < 100; ++y) {
      const int offset = std::abs(y - kGapRow);
      profile[y] = offset > lipOffset
                       ? kWidth * 20 - (offset - lipOffset)
                       : kWidth * gapRedness + kWidth * (20 - gapRedness) * offset / lipOffset;
    }
    std::vector<MouthCandidate> storage(100);
    const std::span candidates = FindMouthCandidates(profile, kWidth, storage);
    ASSERT_EQ(candidates.size(), found) << lipOffset << ' ' << gapRedness;
    if (!found) continue;
    EXPECT_EQ(Samples({candidates[0].upperLipRow, candidates[0].gapRow, candidates[0].lowerLipRow}),
              Samples({kGapRow - lipOffset, kGapRow, kGapRow + lipOffset}));
  }
}

TEST(MouthLines, TheCandidateWithThePalestGapWins) {
  // Three red bands, with a shallow valley and then a deep one between them.
  const GrayImage redness = MakePlane({40, 50}, [](int x, int y) {
    const int depth = y < 25 ? 1 : 3;
    const int fromBand = std::min({std::abs(y - 9), std::abs(y - 25), std::abs(y - 41)});
    return x >= 6 && x < 33 ? 160 - depth * fromBand : 160 - fromBand / 4;
  });
  MouthCandidate candidates[] = {{17, 9, 25}, {33, 25, 41}};
  MouthCandidate best;
  MouthLines lines;
  ASSERT_EQ(ChooseMouthLines(DefaultHeap(), redness, candidates, best, lines), Status::kOk);
  EXPECT_EQ(Samples({best.gapRow, best.firstColumn, best.lastColumn}), Samples({33, 6, 32}));
  EXPECT_NEAR(best.score, 1024 * 8 / 32, 16);
  EXPECT_EQ(lines.gap[20], 33);
  EXPECT_EQ(lines.lower[20], 41);
}

TEST(MouthOpening, MustLieNearWhereTheLandmarksPartTheLips) {
  constexpr support::Rgba kTeeth = {220, 220, 220};
  constexpr support::Rgba kShadow = {40, 40, 40};
  // What is bright well below where the landmarks part the lips is the sheen of the lower lip.
  const struct {
    support::Rgba opening;
    double landmarksBelow;  // The lips are 0.22 thick.
    bool found;
  } cases[] = {{kShadow, 0.0, true}, {kShadow, 0.16, false}, {kShadow, -0.18, false},
               {kTeeth, 0.14, true}, {kTeeth, -0.14, false}, {kTeeth, 0.32, false}};
  for (const auto& [opening, landmarksBelow, found] : cases) {
    for (const int roll : {0, -90}) {
      const DrawnFace drawn = {.eyes = {200, 200}, .roll = roll};
      support::Picture picture = drawn.Drawn();
      std::ranges::replace(picture.pixels, kTeeth, opening);
      std::vector<Point> points = drawn.Landmarks();
      points[45] = drawn.At(0, DrawnFace::kMouthLine);
      for (Point& point : points) point = point + drawn.At(0, landmarksBelow) - drawn.At(0, 0);

      Analyser analyser;
      ASSERT_EQ(analyser.Analyse(Frame(picture), {WithPoints(drawn.Face(), points)}), Status::kOk);
      EXPECT_EQ(analyser.record().mouthFound, found) << landmarksBelow << " at " << roll;
    }
  }
}

TEST(LipCurvePoints, LieOnTheInnerEdgesAtAnyRollAndScale) {
  const struct {
    DrawnFace drawn;
    int imageWidth;
  } cases[] = {{{.roll = 0}, 400},
               {{.roll = 10}, 400},
               {{.roll = 40}, 400},
               {{.roll = -30}, 400},
               {{.eyes = {200, 200}, .roll = 135}, 400},
               {{.eyes = {200, 200}, .roll = -90}, 400},
               {{.eyes = {200, 240}, .roll = 180}, 400},
               {{.roll = 0}, 1600}};  // Measured at half the resolution.
  for (const auto& [drawn, imageWidth] : cases) {
    std::vector<Point> points = drawn.Landmarks();
    ASSERT_EQ(
        Analyser().Analyse(Frame(drawn.Drawn(imageWidth)), {WithPoints(drawn.Face(), points)}),
        Status::kOk);
    for (int i = 0; i < kLipCurvePoints.count; ++i) {
      const auto [x, y] = drawn.ToImage().Inverse()(support::ToVec2(points[62 + i]));
      const double edge = DrawnFace::kMouthLine + (i < 3 ? -1 : 1) * DrawnFace::kOpening;
      EXPECT_NEAR(x, (i % 3 - 1) * 0.34, 0.04) << drawn.roll << " point " << i;
      EXPECT_NEAR(y, edge, 0.03) << drawn.roll << " point " << i;
    }
  }
}

TEST(LipCurvePoints, WithoutAMouthRunThroughTheCornersAndWhatTheCallerSet) {
  const DrawnFace drawn;
  const Frame blank(support::Picture(400, 400, kBackdrop));
  std::vector<Point> points = drawn.Landmarks();
  const int line = points[kLeftMouthCorner].y = points[kRightMouthCorner].y;
  const Point given = points[63] = {203, line - 12};

  ASSERT_EQ(Analyser().Analyse(blank, {WithPoints(drawn.Face(), points)}), Status::kOk);
  EXPECT_EQ(points[63], given);
  for (const int upper : {62, 64}) {
    EXPECT_GT(points[upper].y, given.y);
    EXPECT_LT(points[upper].y, line);
  }
  EXPECT_EQ(points[65], (Point{(points[33].x + points[42].x) / 2, line}));
  EXPECT_EQ(points[66], (Point{200, line}));
  EXPECT_EQ(points[67], (Point{(points[37].x + points[40].x) / 2, line}));
}

TEST(LipCurvePoints, OpenToTeethThatShowWhereNoMouthLinesWereFound) {
  // Lips too thin for the valley rules round a wide row of teeth, or round an upper and a lower
  // row parted by the dark of the mouth; teeth under an upper lip that is dark but no redder
  // than them, where the lines found close the mouth; a dark opening shows no teeth.
  constexpr support::Rgba kTeeth = {220, 220, 220};
  constexpr support::Rgba kShadow = {40, 40, 40};
  const struct {
    int roll;
    support::Rgba opening;
    double gap;  // Between the rows of teeth, to either side of the mouth line.
    bool darkUpperLip;
    double edge;  // Of the lip-curve points, from the mouth line.
  } cases[] = {{0, kTeeth, 0, false, 0.25},     {30, kTeeth, 0, false, 0.25},
               {-20, kTeeth, 0, false, 0.25},   {0, kTeeth, 0.06, false, 0.25},
               {30, kTeeth, 0.06, false, 0.25}, {0, kTeeth, 0, true, 0.25},
               {0, kShadow, 0, false, 0}};
  for (const auto& [roll, opening, gap, darkUpperLip, edge] : cases) {
    const DrawnFace drawn = {
        .eyes = {200, 180}, .roll = roll, .mouthHalfHeight = 0.28, .opening = 0.25, .gap = gap};
    support::Picture picture = drawn.Drawn();
    std::ranges::replace(picture.pixels, kTeeth, opening);
    const int mouthLine = drawn.At(0, DrawnFace::kMouthLine).y;
    for (int y = 0; darkUpperLip && y < mouthLine; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        support::Rgba& pixel = picture.at(x, y);
        if (pixel.r == 200 && pixel.g == pixel.b) pixel.r = static_cast<uint8_t>(pixel.g + 10);
      }
    }
    std::vector<Point> points = drawn.Landmarks();
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(Frame(picture), {WithPoints(drawn.Face(), points)}), Status::kOk);
    if (!darkUpperLip) {
      EXPECT_FALSE(analyser.record().mouthFound) << roll << " gap " << gap;
    }
    // In the middle of the mouth; to the sides the teeth fill the drawn lips, which leaves the
    // points there on the curve through the corners and the middle.
    for (const int i : {1, 4}) {
      const double y = drawn.ToImage().Inverse()(support::ToVec2(points[62 + i])).y;
      const double expected = DrawnFace::kMouthLine + (i < 3 ? -1 : 1) * edge;
      EXPECT_NEAR(y, expected, 0.03)
          << roll << " gap " << gap << " dark " << darkUpperLip << " point " << i;
    }
  }
}

TEST(LipCurvePoints, OpenToTheTeethOfASmallSmile) {
  // A face whose way from lip to lip is a dozen pixels, as on the web: its teeth open the mouth,
  // at any roll, and a closed mouth stays closed.
  const struct {
    int roll;
    double opening;
    double edge;  // Of the lip-curve points, from the mouth line.
  } cases[] = {{0, 0.14, 0.14}, {20, 0.14, 0.14}, {0, 0, 0}};
  for (const auto& [roll, opening, edge] : cases) {
    const DrawnFace drawn = {.eyes = {60, 45},
                             .eyeDistance = 24,
                             .roll = roll,
                             .mouthHalfHeight = 0.28,
                             .opening = opening};
    const support::Picture picture = drawn.Drawn(120, 120);
    std::vector<Point> points = drawn.Landmarks();
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(Frame(picture), {WithPoints(drawn.Face(), points)}), Status::kOk);
    for (const int i : {1, 4}) {
      const double y = drawn.ToImage().Inverse()(support::ToVec2(points[62 + i])).y;
      const double expected = DrawnFace::kMouthLine + (i < 3 ? -1 : 1) * edge;
      EXPECT_NEAR(y, expected, 0.06) << roll << " opening " << opening << " point " << i;
    }
  }
}

TEST(LipCurvePoints, StayAsAnalysisFoundThemInAGreyPicture) {
  // Without colour, a pale lower lip that reaches the lips' outer edge, or the lower lip of a
  // closed mouth beside a dark upper lip, is as bright as teeth: nothing tells them apart, and
  // the mouth is left closed.
  const struct {
    const char* name;
    double opening;
    bool paleLowerLip;
  } cases[] = {{"teeth", 0.25, false}, {"pale lower lip", 0, true}};
  for (const auto& [name, opening, paleLowerLip] : cases) {
    const DrawnFace drawn = {.mouthHalfHeight = 0.28, .opening = opening};
    support::Picture picture = drawn.Drawn();
    const support::Similarity toFace = drawn.ToImage().Inverse();
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        support::Rgba& pixel = picture.at(x, y);
        const bool lowerLip = pixel.r == 200 && pixel.g == pixel.b &&
                              toFace({1.0 * x, 1.0 * y}).y > DrawnFace::kMouthLine;
        if (paleLowerLip && lowerLip) pixel = {230, 215, 215};
        const auto luma = static_cast<uint8_t>((77 * pixel.r + 150 * pixel.g + 29 * pixel.b) >> 8);
        pixel = {luma, luma, luma};
      }
    }
    std::vector<Point> points = drawn.Landmarks();
    Analyser analyser;
    ASSERT_EQ(analyser.Analyse(Frame(picture), {WithPoints(drawn.Face(), points)}), Status::kOk);
    for (const int i : {1, 4}) {
      const double y = toFace(support::ToVec2(points[62 + i])).y;
      EXPECT_NEAR(y, DrawnFace::kMouthLine, 0.03) << name << ", point " << i;
    }
  }
}

TEST(LipCurvePoints, AreLeftAloneOnImplausibleLandmarks) {
  const DrawnFace drawn;
  std::vector<Point> points = drawn.Landmarks();
  points[40].y = points[13].y;
  const std::vector<Point> before = points;
  ASSERT_EQ(Analyser().Analyse(Frame(drawn.Drawn()), {WithPoints(drawn.Face(), points)}),
            Status::kOk);
  EXPECT_EQ(points, before);
}

}  // namespace
}  // namespace mirel::test
