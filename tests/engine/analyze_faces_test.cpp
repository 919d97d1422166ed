/*
 * Runs face analysis through the engine's public calls and checks what it writes into the caller's
 * face records: points, classes, features and the engine's flag. Most tests build a Request, which
 * owns an engine, a frame and faces made from labels, then call Analyse and look at the faces.
 * Analysis must come before processing or point checks, because it is what fills the point arrays.
 * The later tests go on to processing, recommendation and detection with the same engine, to see
 * how the state left by one request affects the next.
 */
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/faces.h"
#include "engine/requests.h"
#include "mirel/engine.h"
#include "state/face_points.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::ConfigurationWith;
using support::Frame;
using support::kAllFeatures;
using support::LabelledFace;
using support::LabelledPicture;

// Eye points, to these labels, in eye distances; the landmark library does better than this.
constexpr double kMaxEyeError = 0.08;

// An engine, and faces made by hand from the labelled boxes, eyes and mouths.
class Request {
 public:
  // A constructor cannot return a status, so the first failure is kept in status_ for Analyse to
  // report. The object still counts as constructed after an early return, so the destructor runs
  // and gives back whatever was made up to then.
  explicit Request(const LabelledPicture& source, ImageFormat format = FORMAT_NV21,
                   Heap& heap = DefaultHeap())
      : frame_(source.picture, format, 3), labels_(source.faces) {
    status_ = FromCode(ZelEngineCreate2(&heap, &engine_));
    if (status_ != Status::kOk) return;
    // The array comes from the same heap as the engine, and release() hands it over as a raw
    // pointer, which the destructor passes to ZelDestroyFaceSet.
    faces_ = HeapArray<EngineFace>::Zeroed(heap, labels_.size()).release();
    if (faces_ == nullptr) {
      status_ = Status::kOutOfMemory;
      return;
    }
    // The count is set only once the array exists, so it stays 0 while faces_ is null, and faces()
    // is then an empty span.
    count_ = static_cast<int>(labels_.size());
    for (int i = 0; i < count_; ++i) {
      faces_[i] = support::DetectedFace(labels_[i], i + 1, frame_.width(), frame_.height());
    }
  }
  // A copy would hold the same engine and face pointers, and both destructors would destroy them.
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  // The faces go first, because destroying them takes the engine, which must still exist.
  ~Request() {
    ZelDestroyFaceSet(engine_, faces_, count_);
    ZelDestroy(engine_);
  }

  // The first failure of set-up, or what the request gives.
  Status Analyse(std::optional<int> count = std::nullopt) {
    // After a failed set-up the engine or the faces may be null, so the request is not made at
    // all.
    if (status_ != Status::kOk) return status_;
    return FromCode(ZelAnalyzeFaces(engine_, frame_.image(), faces_, count.value_or(count_)));
  }

  // The mean distance between found and labelled eye points, divided by the labelled eye distance
  // so that one limit suits every picture scale. With eyes 100 pixels apart, the limit of 0.08
  // allows a mean error of 8 pixels. The face must have its internal points, so call this only
  // after an analysis that gave them.
  double EyeError(int face) const {
    double sum = 0;
    for (int i = kEyePoints.first; i < kEyePoints.end(); ++i) {
      sum += Length(support::ToVec2(faces_[face].internalPoints[i]) - labels_[face].points[i]);
    }
    return sum / kEyePoints.count / labels_[face].EyeDistance();
  }

  Engine* engine() const { return engine_; }
  const EngineObject& object() const { return *static_cast<const EngineObject*>(engine_); }
  Frame& frame() { return frame_; }
  // The span refers to the request's own array, so tests edit the faces in place before the next
  // call, and it must not outlive the request.
  std::span<EngineFace> faces() const { return {faces_, static_cast<size_t>(count_)}; }

 private:
  Frame frame_;
  std::vector<LabelledFace> labels_;
  Status status_ = Status::kOk;
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

LabelledPicture Sitter(double scale) {
  return support::LoadStudio("025-neutral").Transformed(scale);
}

// Compares only the ranges that a caller may edit; the other points may differ between the two
// arrays.
bool AreEditablePointsPublished(const EngineFace& face) {
  return std::ranges::all_of(kEditablePoints, [&](PointRange range) {
    return std::ranges::equal(range.of(face.points), range.of(face.internalPoints));
  });
}

TEST(AnalyzeFacesRequest, ChecksItsArgumentsBeforeSettingItsFlag) {
  Engine* engine = nullptr;
  ASSERT_EQ(ZelEngineCreate(&engine), STATUS_OK);
  // One column narrower than the 64 x 64 frame, which is accepted below; its height of 500 is
  // ample, so the width alone causes the refusal.
  Frame small(support::Picture(63, 500), FORMAT_NV12);
  Frame frame(support::Picture(64, 64), FORMAT_NV12);
  // One element more than the limit, so that even the count of kMaxFaces + 1 describes memory that
  // exists.
  EngineFace faces[kMaxFaces + 1] = {{.rect = {8, 8, 48, 48}}};
  // These two counts lie just outside the accepted range, one above FACE_POINT_COUNT and one below
  // zero.
  EngineFace countless = {.pointCount = FACE_POINT_COUNT + 1};
  EngineFace negative = {.pointCount = -1};

  EXPECT_EQ(ZelAnalyzeFaces(nullptr, frame.image(), faces, 1), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelAnalyzeFaces(engine, nullptr, faces, 1), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelAnalyzeFaces(engine, frame.image(), nullptr, 1), STATUS_BAD_ARGUMENT);
  for (const int count : {0, -1, kMaxFaces + 1}) {
    EXPECT_EQ(ZelAnalyzeFaces(engine, frame.image(), faces, count), STATUS_BAD_ARGUMENT) << count;
  }
  EXPECT_EQ(ZelAnalyzeFaces(engine, small.image(), faces, 1), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelAnalyzeFaces(engine, frame.image(), &countless, 1), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(ZelAnalyzeFaces(engine, frame.image(), &negative, 1), STATUS_BAD_ARGUMENT);
  // This has to be read before the successful call below, which sets the flag.
  EXPECT_EQ(static_cast<EngineObject*>(engine)->operationFlags & kRanAnalyzeFaces, 0u);

  // A face without eyes on a blank 64 x 64 picture is analysed, and given no points.
  EXPECT_EQ(ZelAnalyzeFaces(engine, frame.image(), faces, 1), STATUS_OK);
  EXPECT_NE(static_cast<EngineObject*>(engine)->operationFlags & kRanAnalyzeFaces, 0u);
  EXPECT_EQ(faces[0].points, nullptr);
  ZelDestroy(engine);
}

TEST(AnalyzeFacesRequest, GivesLandmarksClassesLipCurvesAndFeaturesInTheImagesCoordinates) {
  REQUIRE_PHOTOGRAPHS();
  // 0.6 is analysed at its own size, 1.2 on a copy reduced to 1280.
  for (const double scale : {0.6, 1.2}) {
    SCOPED_TRACE(scale);
    Request request(Sitter(scale));
    ASSERT_EQ(request.Analyse(), Status::kOk);
    const EngineFace& face = request.faces()[0];
    ASSERT_NE(face.points, nullptr);
    ASSERT_NE(face.internalPoints, nullptr);
    EXPECT_EQ(face.pointCount, FACE_POINT_COUNT);
    EXPECT_LT(request.EyeError(0), kMaxEyeError);
    EXPECT_TRUE(AreEditablePointsPublished(face));
    for (const Point point : kLipCurvePoints.of(face.points)) EXPECT_NE(point.x, 0);

    // The internal array goes on past the face points: the entry at FACE_POINT_COUNT holds the age
    // class in x and the gender class in y.
    const Point classes = face.internalPoints[FACE_POINT_COUNT];
    EXPECT_TRUE(classes.x == AGE_ADULT || classes.x == AGE_SENIOR) << classes;
    EXPECT_TRUE(classes.y == GENDER_FEMALE || classes.y == GENDER_MALE) << classes;
    constexpr FeatureMask kExpected =
        FEATURE_SKIN_SMOOTHING | FEATURE_BLUSH | FEATURE_EYES_ENLARGEMENT | FEATURE_LIPSTICK;
    // The mask leaves other feature bits free to be set or not.
    EXPECT_EQ(face.faceFeatures & kExpected, kExpected);
    EXPECT_NE(request.object().operationFlags & kRanAnalyzeFaces, 0u);

    // Again: the same arrays, and the same points.
    const Point* const points = face.points;
    // The values are copied out because the second analysis writes into the same arrays; comparing
    // through the old pointer would compare the array with itself.
    const std::vector<Point> first(face.internalPoints, face.internalPoints + kInternalPointCount);
    ASSERT_EQ(request.Analyse(), Status::kOk);
    EXPECT_EQ(face.points, points);
    EXPECT_TRUE(std::ranges::equal(first, std::span(face.internalPoints, kInternalPointCount)));
  }
}

TEST(AnalyzeFacesRequest, GivesNoPointsToFacesWithoutUsableEyesAndAnalysesTheRest) {
  REQUIRE_PHOTOGRAPHS();
  LabelledPicture source = Sitter(0.5);
  // All three faces start out equal, so the different results come only from the eyes changed
  // below.
  source.faces.resize(3, source.faces[0]);
  Request request(source);
  std::span<EngineFace> faces = request.faces();
  // The eyes coincide, which leaves an eye distance of zero.
  faces[1].rightEye = faces[1].leftEye;
  // Columns end at width - 1, so this eye lies just one pixel outside the image.
  faces[2].rightEye.x = request.frame().width();
  ASSERT_EQ(request.Analyse(), Status::kOk);
  EXPECT_LT(request.EyeError(0), kMaxEyeError);
  EXPECT_NE(faces[0].faceFeatures & FEATURE_BLUSH, 0u);
  for (const EngineFace& face : faces.subspan(1)) {
    EXPECT_EQ(face.points, nullptr);
    EXPECT_EQ(face.internalPoints, nullptr);
    EXPECT_EQ(face.pointCount, 0);
    EXPECT_EQ(face.faceFeatures & FEATURE_BLUSH, 0u);
  }
}

TEST(AnalyzeFacesRequest, KeepsTheClassesThatARecommendationStoredWithoutPoints) {
  REQUIRE_PHOTOGRAPHS();
  Request request(Sitter(0.5));
  EngineFace& face = request.faces()[0];
  EngineConfiguration configuration;
  ASSERT_EQ(ZelGetRecommendedConfigurations(request.engine(), request.frame().image(), &face, 1,
                                            &configuration),
            STATUS_OK);
  ASSERT_EQ(face.pointCount, 0);
  // The classes sit right after the points: at index 0 while pointCount is 0, and at index
  // FACE_POINT_COUNT once the points are there. Analysis therefore has to carry them over to the
  // new place, which the comparison below checks.
  const Point classes = face.internalPoints[0];
  ASSERT_NE(classes.x, 0);

  ASSERT_EQ(request.Analyse(), Status::kOk);
  EXPECT_EQ(face.pointCount, FACE_POINT_COUNT);
  EXPECT_EQ(face.internalPoints[FACE_POINT_COUNT], classes);
  EXPECT_LT(request.EyeError(0), kMaxEyeError);
}

TEST(AnalyzeFacesRequest, ProcessingStaysInsideTheImageWhateverTheFacesAndPointsSay) {
  REQUIRE_PHOTOGRAPHS();
  LabelledPicture source = Sitter(0.25);
  source.faces.resize(5, source.faces[0]);
  Request request(source, FORMAT_YUV420P);
  std::span<EngineFace> faces = request.faces();
  // Each face from here on breaks different fields. Extremes such as INT_MAX + INT_MAX do not fit
  // in an int, so plain arithmetic on them would overflow. The first face is left as it was, for
  // the analysis that follows.
  faces[1].rect = {INT_MIN, INT_MAX, INT_MAX, INT_MAX};
  faces[1].view = INT_MIN;
  faces[2].leftEye = {INT_MAX, INT_MIN};
  faces[2].mouth = {INT_MIN, INT_MIN};
  faces[3].angle = INT_MAX;
  faces[3].rect = {-50, -50, 10, 10000};
  // Both eyes are inside the image, but almost its whole diagonal apart.
  faces[4].leftEye = {1, 1};
  faces[4].rightEye = {request.frame().width() - 1, request.frame().height() - 1};
  // Whatever the request says of such faces, it says without harm; then the first face alone.
  static_cast<void>(request.Analyse());
  EXPECT_TRUE(request.frame().IsPaddingIntact());
  ASSERT_EQ(request.Analyse(1), Status::kOk);
  ASSERT_NE(faces[0].points, nullptr);

  // The four points are repeated over the whole array, so every kind of point, including the lip
  // curves, gets values outside the image.
  const Point wild[] = {{INT_MAX, INT_MIN}, {-1, -1}, {0, 0}, {100000, 3}};
  for (int i = 0; i < FACE_POINT_COUNT; ++i) faces[0].points[i] = wild[i % std::size(wild)];
  const EngineConfiguration everything = ConfigurationWith(kAllFeatures, 200);
  for (const int count : {1, 5}) {
    // Each run works on a fresh copy, so the second does not start from the output of the first.
    Frame frame = request.frame();
    static_cast<void>(
        ZelProcess(request.engine(), frame.image(), faces.data(), count, &everything));
    EXPECT_TRUE(frame.IsPaddingIntact());
  }
  Frame frame = request.frame();
  // An empty rectangle far outside the image is refused outright, and the comparison after it
  // shows that no pixel was written.
  faces[0].rect = {INT_MAX, INT_MAX, 0, 0};
  EXPECT_EQ(ZelProcess(request.engine(), frame.image(), faces.data(), 1, &everything),
            STATUS_BAD_ARGUMENT);
  EXPECT_TRUE(frame == request.frame());
}

TEST(AnalyzeFacesRequest, SurvivesEachFailedAllocation) {
  REQUIRE_PHOTOGRAPHS();
  const LabelledPicture source = Sitter(0.2);
  int runs = 0;
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    // The request lives inside the callback, so its destructor has given the engine and faces back
    // before the callback returns. A failure in its constructor arrives here too, through Analyse.
    Request request(source, FORMAT_YUYV, heap);
    const Status status = request.Analyse();
    ++runs;
    if (status == Status::kOutOfMemory) return status;
    // What was analysed is whole.
    for (const EngineFace& face : request.faces()) EXPECT_TRUE(AreEditablePointsPublished(face));
    return status;
  });
  // Guards against a test that passes because it stopped after a few runs and so reached few
  // allocations.
  EXPECT_GT(runs, 50);
}

TEST(ProcessRequest, LeavesThePictureAloneWhenTheBeautifierRefusesTheConfiguration) {
  REQUIRE_PHOTOGRAPHS();
  Request request(Sitter(0.25));
  ASSERT_EQ(request.Analyse(), Status::kOk);
  const std::span<EngineFace> faces = request.faces();
  EngineConfiguration refused = ConfigurationWith(kAllFeatures, 100);
  // The features and levels are those of a usable configuration; the smoothing type alone is what
  // gets refused.
  refused.skinSmoothingType = 9;
  Frame frame = request.frame();
  EXPECT_EQ(ZelProcess(request.engine(), frame.image(), faces.data(), 1, &refused),
            STATUS_BAD_ARGUMENT);
  EXPECT_TRUE(frame == request.frame());

  // An edited eye point reaches processing; too many faces are refused.
  faces[0].points[kFirstEye.leftCorner].x += 3;
  // Even with no feature on, processing takes the edited point over into the internal points.
  const EngineConfiguration nothing = ConfigurationWith(0, 0);
  EXPECT_EQ(ZelProcess(request.engine(), frame.image(), faces.data(), 1, &nothing), STATUS_OK);
  EXPECT_EQ(faces[0].internalPoints[kFirstEye.leftCorner], faces[0].points[kFirstEye.leftCorner]);
  // The array holds a single face, so the count has to be refused before the faces are read.
  EXPECT_EQ(ZelProcess(request.engine(), frame.image(), faces.data(), kMaxFaces + 1, &nothing),
            STATUS_BAD_ARGUMENT);
}

TEST(AnalyzeFacesRequest, ANewDetectionForgetsTheAnalysisOfTheFacesBefore) {
  REQUIRE_PHOTOGRAPHS();
  Request request(Sitter(0.6), FORMAT_YUYV);
  ASSERT_EQ(request.Analyse(), Status::kOk);
  // The records are what the analysis left behind in the beautifier; without this check, finding
  // none after the detection would prove nothing.
  EXPECT_GT(request.object().beautifier->faceRecords.size(), 0u);

  // Detection returns a set of its own, apart from the request's faces. It is destroyed by hand
  // while the engine still exists; the request's destructor sees only to its own faces.
  EngineFace* detected = nullptr;
  int32_t count = 0;
  ASSERT_EQ(ZelDetectFaces(request.engine(), request.frame().image(), &detected, &count),
            STATUS_OK);
  EXPECT_EQ(request.object().beautifier->faceRecords.size(), 0u);
  ZelDestroyFaceSet(request.engine(), detected, count);
}

}  // namespace
}  // namespace mirel
