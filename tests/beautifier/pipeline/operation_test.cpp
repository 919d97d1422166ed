// What an operation sets up for the image it is given, and the faces that processing takes.
#include <vector>

#include "beautifier/face_entries.h"
#include "beautifier/operation.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// A record whose pixels nobody reads: setting up touches only those of an NV21 image.
EngineImage Unread(Size size, ImageFormat format = FORMAT_YUYV) {
  static uint8_t pixel;
  return {format, size.width, size.height, {{2 * size.width, &pixel}}};
}

BeautifierFace FaceAt(const Rect& rect, const Rect& firstEye = {}, const Rect& secondEye = {}) {
  return {.size = sizeof(BeautifierFace),
          .rect = rect,
          .firstEyeBox = firstEye,
          .secondEyeBox = secondEye};
}

TEST(OperationSetUp, FitsTheWorkAndSmallSizesAndTheirRatios) {
  const struct {
    Size image;
    Size work;
    Size small;
  } cases[] = {{{4000, 3000}, {1024, 768}, {320, 240}}, {{3000, 4000}, {768, 1024}, {240, 320}},
               {{1001, 999}, {1000, 998}, {320, 318}},  {{300, 200}, {300, 200}, {300, 200}},
               {{301, 201}, {300, 200}, {300, 200}},    {{700, 700}, {700, 700}, {320, 320}}};
  for (const auto& [image, work, small] : cases) {
    SCOPED_TRACE(testing::Message() << image.width << " x " << image.height);
    Beautifier beautifier;
    Operation operation(beautifier, kRanProcess);
    ASSERT_EQ(operation.SetUp(Unread(image)), Status::kOk);
    EXPECT_EQ(beautifier.workSize, work);
    EXPECT_EQ(beautifier.smallSize, small);
    EXPECT_EQ(beautifier.imageToWork.x, image.width * 1024 / work.width);
    EXPECT_EQ(beautifier.imageToWork.y, image.height * 1024 / work.height);
    EXPECT_EQ(beautifier.imageToSmall.x, image.width * 1024 / small.width);
    EXPECT_EQ(beautifier.imageToSmall.y, image.height * 1024 / small.height);
    EXPECT_EQ(beautifier.minBlobArea, small.width * small.height * 75 / 76800);
    EXPECT_EQ(beautifier.operationFlags, kRanProcess);
  }
}

// Faces of a 1024 x 768 picture, which is its own work size, or of a work image of that size.
class ProcessedFaces : public testing::Test {
 protected:
  static constexpr Size kWork = {1024, 768};

  ProcessedFaces() {
    beautifier_.heap = &heap_;
    beautifier_.paramsFlags = 0;
  }

  // Makes the entries that processing would work on, or gives the status that ends it first.
  Status Build(std::span<BeautifierFace> faces, Size image = kWork, bool atWorkSize = false) {
    entries_ = FaceEntries();
    built_ = {};
    const Size faceSpace = atWorkSize ? kWork : image;
    Operation operation(beautifier_, kRanProcess);
    MIREL_TRY(operation.CheckIds(faces));
    MIREL_TRY(Operation::CheckRects(faces, faceSpace));
    MIREL_TRY(operation.SetUp(Unread(image), atWorkSize ? std::optional(kWork) : std::nullopt));
    const Status status = BuildFaceEntries(beautifier_, faces, faceSpace, atWorkSize, entries_);
    built_ = entries_.span();
    return status;
  }

  support::TestHeap heap_;
  Beautifier beautifier_;
  FaceEntries entries_;
  std::span<FaceEntry> built_;
};

TEST_F(ProcessedFaces, MustLieInTheImageWithEyeBoxesThatTouchThem) {
  beautifier_.paramsFlags = PARAMS_SMALL_FACES;
  const Rect eye = {300, 100, 40, 40};
  const struct {
    BeautifierFace face;
    Status status;
  } cases[] = {
      {FaceAt({824, 100, 200, 200}, eye), Status::kBadArgument},  // The box misses the face.
      {FaceAt({824, 100, 200, 200}), Status::kOk},                // Touching the right border.
      {FaceAt({1024, 100, 0, 200}), Status::kBadArgument},
      {FaceAt({100, 100, 200, 200}, eye), Status::kOk},  // Sharing an edge with the face.
      {FaceAt({100, 100, 200, 200}, {1000, 100, 40, 40}), Status::kBadArgument},
      {FaceAt({100, 100, 200, 200}, {-1, 100, 0, 40}), Status::kOk},  // Absent.
  };
  for (const auto& [face, status] : cases) {
    BeautifierFace faces[] = {face};
    EXPECT_EQ(Build(faces), status) << face.rect << ", " << face.firstEyeBox;
  }
}

TEST_F(ProcessedFaces, SkipTinyAndSmallFacesAndNumberTheOthersWhenNoneHasAnId) {
  const Rect eyes[] = {{20, 40, 16, 16}, {60, 40, 16, 16}};
  // 204 is under a fifth of the longer side, 205 is not; 63 is under a sixteenth.
  std::vector<BeautifierFace> faces = {FaceAt({0, 0, 205, 205}, eyes[0], eyes[1]),
                                       FaceAt({300, 0, 204, 204}), FaceAt({600, 0, 63, 63}),
                                       FaceAt({700, 0, 100, 300})};
  ASSERT_EQ(Build(faces), Status::kOk);
  ASSERT_EQ(built_.size(), 2u);
  EXPECT_EQ(built_[0].rect, faces[0].rect);
  EXPECT_EQ(built_[0].firstEyeBox, eyes[0]);
  EXPECT_EQ(built_[1].rect, faces[3].rect);
  EXPECT_EQ(built_[0].id, 1);
  EXPECT_EQ(built_[1].id, 2);
  EXPECT_EQ(built_[0].smallRect, (Rect{0, 0, 64, 64}));
  EXPECT_TRUE(built_[0].valid);

  beautifier_.paramsFlags = PARAMS_SMALL_FACES;
  ASSERT_EQ(Build(faces), Status::kOk);
  EXPECT_EQ(built_.size(), 3u);

  // Given ids are kept.
  for (int i = 0; i < 4; ++i) faces[i].id = i == 1 ? 7 : i + 1;
  ASSERT_EQ(Build(faces), Status::kOk);
  EXPECT_EQ(built_[1].id, 7);

  faces = {FaceAt({600, 0, 63, 63})};
  EXPECT_EQ(Build(faces), Status::kNotApplicable);
}

TEST_F(ProcessedFaces, LoseBothEyeBoxesWhenOneIsTooSmall) {
  const Rect face = {100, 100, 300, 300};
  const Rect usable = {150, 150, 16, 16};
  const Rect narrow = {300, 150, 15, 40};
  std::vector<BeautifierFace> faces = {FaceAt(face, usable, narrow), FaceAt(face, usable, usable)};
  faces[1].rect.x = 500;
  faces[1].firstEyeBox.x = faces[1].secondEyeBox.x = 550;
  ASSERT_EQ(Build(faces), Status::kOk);
  EXPECT_FALSE(HasEyeBoxes(built_[0]));
  EXPECT_TRUE(HasEyeBoxes(built_[1]));
  EXPECT_EQ(faces[0].firstEyeBox, usable);  // The caller's own, in image coordinates.

  // In the coordinates of a work image, the caller's boxes are the entry's, and are cleared too.
  ASSERT_EQ(Build(faces, {2048, 1536}, true), Status::kOk);
  EXPECT_FALSE(HasEyeBoxes(built_[0]));
  EXPECT_FALSE(HasEyeBoxes(faces[0]));
  EXPECT_TRUE(HasEyeBoxes(faces[1]));
}

// An upright face whose eyes and lips are where a face has them.
std::vector<Point> FacePoints() {
  std::vector<Point> points(FACE_POINT_COUNT + 50);
  const Point eye[] = {{40, 0}, {27, 6}, {13, 6}, {0, 0}, {13, -6}, {27, -6}};  // From 12 on.
  for (int i = 0; i < 6; ++i) {
    points[12 + i] = Point{130, 160} + eye[i];
    points[18 + i] = Point{270, 160} - eye[i];
  }
  for (int i = 32; i < 44; ++i) points[i] = {160 + 7 * (i - 32), 240 + (i % 3)};
  return points;
}

TEST_F(ProcessedFaces, CopyTheirPointsAndJudgeThem) {
  std::vector<Point> points = FacePoints();
  std::vector<BeautifierFace> faces = {
      FaceAt({100, 100, 210, 210}, {120, 140, 40, 40}, {240, 140, 40, 40})};
  faces[0].points = points.data();
  faces[0].pointCount = static_cast<int>(points.size());
  points[FACE_POINT_COUNT] = {1, 1};  // Past what an entry takes.
  ASSERT_EQ(Build(faces), Status::kOk);
  ASSERT_NE(built_[0].points, points.data());
  EXPECT_EQ(built_[0].pointCount, FACE_POINT_COUNT);
  EXPECT_TRUE(std::equal(points.begin(), points.begin() + FACE_POINT_COUNT, built_[0].points));
  EXPECT_TRUE(built_[0].landmarksPlausible);

  const auto judged = [&](auto change) {
    std::vector<Point> changed = FacePoints();
    change(changed);
    faces[0].points = changed.data();
    return Build(faces) == Status::kOk && built_[0].landmarksPlausible;
  };
  EXPECT_FALSE(judged([](std::vector<Point>& p) { p[40].y = p[13].y; }));  // Level with an eye.
  EXPECT_FALSE(judged([](std::vector<Point>& p) { std::swap(p[15], p[12]); }));
  EXPECT_FALSE(judged([](std::vector<Point>& p) { p[12].x = p[18].x; }));  // Eyes overlap.
  EXPECT_FALSE(judged([](std::vector<Point>& p) { p[65].x = 1024; }));     // Outside.
  EXPECT_FALSE(judged([](std::vector<Point>& p) { std::ranges::fill(p, Point{}); }));
  EXPECT_TRUE(judged([](std::vector<Point>& p) { p[65] = {200, 245}; }));
  faces[0].pointCount = 61;
  EXPECT_FALSE(judged([](std::vector<Point>&) {}));
}

}  // namespace
}  // namespace mirel
