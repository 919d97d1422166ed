// The engine's state, exported from one engine and imported into another, through its table.
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/heap.h"
#include "engine/blob/digest.h"
#include "mirel/engine.h"
#include "support/frame.h"
#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using Blob = std::vector<uint8_t>;

// The face of the public-domain portrait, as detection would give it.
constexpr EngineFace kSampleFace = {.id = 1,
                                    .rect = {168, 138, 192, 192},
                                    .leftEye = {221, 190},
                                    .rightEye = {305, 187},
                                    .mouth = {262, 280}};

// The portrait is loaded once, at the first call. Tests copy the frame before they pass on its
// image, because processing writes into it and would change the picture for later users.
const support::Frame& SamplePortrait() {
  static const support::Frame frame(support::LoadSamplePortrait(), FORMAT_YUYV);
  return frame;
}

// An engine that owns one face set.
class StatefulEngine {
 public:
  StatefulEngine() { EXPECT_EQ(ZelEngineCreate(&engine_), STATUS_OK); }
  StatefulEngine(const StatefulEngine&) = delete;
  StatefulEngine& operator=(const StatefulEngine&) = delete;
  ~StatefulEngine() {
    // The faces go first: returning them needs the engine, and their memory came from its heap. A
    // set that was never filled is null with a count of 0.
    ZelDestroyFaceSet(engine_, faces_, count_);
    ZelDestroy(engine_);
  }

  // The sample face, analysed.
  void Analyse(support::Frame& frame) {
    // The raw pointer now belongs to this object, and its destructor returns it through
    // ZelDestroyFaceSet. Any pointer held before is overwritten, so call this while no faces are
    // held.
    faces_ = HeapArray<EngineFace>::Zeroed(DefaultHeap(), 1).release();  // The engine's heap.
    *faces_ = kSampleFace;
    count_ = 1;
    ASSERT_EQ(ZelAnalyzeFaces(engine_, frame.image(), faces_, count_), STATUS_OK);
  }

  // The sample face, analysed, and the state for a reference size of the portrait's width.
  Blob AnalyseAndExport() {
    support::Frame frame = SamplePortrait();
    Analyse(frame);
    return Export(512);
  }

  // Asks twice: without a buffer the call only reports the size, and the second call fills a
  // buffer of exactly that size. A buffer of another size would get no bytes.
  Blob Export(uint32_t referenceSize) const {
    uint32_t size = 0;
    EXPECT_EQ(ops().exportState(engine_, referenceSize, faces_, count_, nullptr, &size), STATUS_OK);
    Blob blob(size);
    EXPECT_EQ(ops().exportState(engine_, referenceSize, faces_, count_, blob.data(), &size),
              STATUS_OK);
    return blob;
  }

  // On success the imported faces and their count take the place of the members, and the
  // destructor releases them. A refused blob leaves both as they were.
  int32_t Import(const Blob& blob, uint32_t referenceSize) {
    return ops().importState(engine_, blob.data(), static_cast<uint32_t>(blob.size()),
                             referenceSize, &faces_, &count_);
  }

  // Works on a fresh copy of the portrait, so results from two engines can be compared.
  // STATUS_PARTLY_APPLIED is accepted too, since a configuration may ask for more than can be
  // applied.
  support::Frame Processed(const EngineConfiguration& configuration) const {
    support::Frame frame = SamplePortrait();
    const int32_t status = ZelProcess(engine_, frame.image(), faces_, count_, &configuration);
    EXPECT_TRUE(status == STATUS_OK || status == STATUS_PARTLY_APPLIED) << status;
    return frame;
  }

  // Faces as a caller made them, with both point arrays when `withPoints`.
  void Hold(std::span<const EngineFace> faces, bool withPoints) {
    faces_ = HeapArray<EngineFace>::CopyOf(DefaultHeap(), faces).release();
    count_ = static_cast<int32_t>(faces.size());
    if (!withPoints) return;
    // The second array is one longer than the first: its last entry holds age and gender instead
    // of a position. pointCount leaves that entry out.
    for (EngineFace& face : std::span(faces_, faces.size())) {
      face.points = HeapArray<Point>::Zeroed(DefaultHeap(), FACE_POINT_COUNT).release();
      face.internalPoints = HeapArray<Point>::Zeroed(DefaultHeap(), FACE_POINT_COUNT + 1).release();
      face.pointCount = FACE_POINT_COUNT;
    }
  }

  const EngineOps& ops() const { return *engine_->ops; }
  Engine* engine() const { return engine_; }
  std::span<const EngineFace> faces() const { return {faces_, static_cast<size_t>(count_)}; }

 private:
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

EngineConfiguration Makeup() {
  return support::ConfigurationWith(support::kAllFeatures & ~FEATURE_FACE_SLIMMING, 160);
}

TEST(State, ImportedIntoAFreshEngineGivesTheSameProcessedPicture) {
  StatefulEngine original;
  const Blob blob = original.AnalyseAndExport();

  StatefulEngine fresh;
  ASSERT_EQ(fresh.Import(blob, 512), STATUS_OK);
  ASSERT_EQ(fresh.faces().size(), 1u);
  EXPECT_EQ(fresh.faces()[0].pointCount, FACE_POINT_COUNT);
  EXPECT_EQ(fresh.faces()[0].faceFeatures, original.faces()[0].faceFeatures);
  // Stored and current size are both 512, so nothing is rescaled and the blob must come back byte
  // for byte.
  EXPECT_EQ(fresh.Export(512), blob);
  // The fresh engine never analysed the portrait, so whatever the processing needs from analysis
  // must have come through the blob.
  EXPECT_TRUE(fresh.Processed(Makeup()) == original.Processed(Makeup()));
}

TEST(State, RescalesTheImportedFacesToTheReferenceSize) {
  StatefulEngine original;
  const Blob blob = original.AnalyseAndExport();

  StatefulEngine doubled;
  ASSERT_EQ(doubled.Import(blob, 1024), STATUS_OK);
  const EngineFace& face = doubled.faces()[0];
  // The factor is 1024 / 512 = 2, so the width of 192 becomes 384. The tolerance of 1 leaves room
  // for rounding.
  EXPECT_NEAR(face.rect.width, 2 * kSampleFace.rect.width, 1);
  EXPECT_NEAR(face.leftEye.x, 2 * kSampleFace.leftEye.x, 1);
  EXPECT_NEAR(face.points[14].x, 2 * original.faces()[0].points[14].x, 1);
}

// Replaces the digest of a blob whose words were changed.
void Seal(Blob& blob) {
  constexpr size_t kDigestBytes = std::tuple_size_v<Digest>;
  // The digest is the end of the blob and covers all bytes before it. Without resealing, a changed
  // word would be refused for its digest and the check of the word itself would never be reached.
  const Digest digest = ComputeDigest(std::span(blob).first(blob.size() - kDigestBytes));
  std::ranges::copy(digest, blob.end() - kDigestBytes);
}

TEST(State, RefusesADamagedBlobAndChangesNothing) {
  StatefulEngine original;
  const Blob blob = original.AnalyseAndExport();

  // After the header's four words come the face part's size and its count, then the first face,
  // whose point count is its fourteenth word.
  constexpr int kFaceCount = 20;
  // Sixteen header bytes, the part's size and its count put the first face at byte 24. The point
  // count follows at 24 + 4 * 14 = 80, its word 14 when counted from zero.
  constexpr int kPointCount = 80;
  Blob sealedCount = blob;
  // Words are little-endian, so this changes the lowest byte: the part now claims two faces but
  // holds the bytes of one.
  sealedCount[kFaceCount] = 2;
  Seal(sealedCount);
  Blob sealedPoints = blob;
  sealedPoints[kPointCount] = FACE_POINT_COUNT + 1;
  Seal(sealedPoints);
  Blob flipped = blob;
  // Left unsealed on purpose, so that the digest no longer matches. The count goes from 1 to 0.
  flipped[kFaceCount] ^= 1;
  const Blob shortened(blob.begin(), blob.end() - 1);
  const Blob empty;

  StatefulEngine target;
  // The target has a state and faces of its own, so a refused import that cleared or half replaced
  // them would show in the next export.
  const Blob before = target.AnalyseAndExport();
  for (const Blob& bad : {flipped, sealedCount, sealedPoints, shortened, empty}) {
    EXPECT_EQ(target.Import(bad, 512), STATUS_BAD_RECORD) << bad.size();
    EXPECT_EQ(target.Export(512), before) << bad.size();
  }
  // The blob is intact here, so the status can only come from the missing engine and outputs.
  EXPECT_EQ(target.ops().importState(nullptr, blob.data(), static_cast<uint32_t>(blob.size()), 512,
                                     nullptr, nullptr),
            STATUS_BAD_ARGUMENT);
}

// The words of a blob, read little-endian.
uint32_t WordAt(const Blob& blob, size_t offset) {
  // The top byte is widened to unsigned first, because a value from 0x80 up would otherwise be
  // shifted into the sign bit of an int. The bytes 00 02 00 00 give 512.
  return blob[offset] | blob[offset + 1] << 8 | blob[offset + 2] << 16 |
         static_cast<uint32_t>(blob[offset + 3]) << 24;
}

TEST(State, AnEmptyStateIsAHeaderTwoEmptyPartsAndTheDigestOfThem) {
  StatefulEngine engine;
  const Blob blob = engine.Export(512);
  ASSERT_EQ(blob.size(), 48u);
  // The first word is the total: eight words make 32 bytes, and the digest adds 16, which gives
  // 48. The fourth is the reference size. Each empty part is then its own size of 8, which counts
  // the size word and the count word, and a count of 0.
  const uint32_t kWords[] = {48, 0, 0x100 /* the beautifier's parameters were set */, 512, 8, 0,
                             8,  0};
  for (size_t i = 0; i < std::size(kWords); ++i) EXPECT_EQ(WordAt(blob, 4 * i), kWords[i]) << i;
  // Computed apart from the library: the message, its length words and the result taken as
  // big-endian words.
  constexpr uint8_t kDigest[] = {0xf3, 0x84, 0x12, 0xc6, 0x19, 0xf2, 0x45, 0x09,
                                 0x90, 0x18, 0xf8, 0x2f, 0xe7, 0x5b, 0xed, 0xa6};
  EXPECT_TRUE(std::ranges::equal(std::span(blob).last(16), kDigest));
}

TEST(State, GivesEachFaceItsRecordAndItsPointsOnlyWhenItHasBothArrays) {
  constexpr int kHeaderAndEmptyParts = 48;
  constexpr int kFaceBytes = 68;
  // A point takes 8 bytes; the two arrays together hold one more than twice FACE_POINT_COUNT.
  constexpr int kPointBytes = 8 * (2 * FACE_POINT_COUNT + 1);
  for (const bool withPoints : {false, true}) {
    StatefulEngine engine;
    engine.Hold(std::span(&kSampleFace, 1), withPoints);
    const Blob blob = engine.Export(512);
    const uint32_t facePart = 8 + kFaceBytes + (withPoints ? kPointBytes : 0);
    EXPECT_EQ(WordAt(blob, 0), blob.size());
    EXPECT_EQ(WordAt(blob, 16), facePart);
    EXPECT_EQ(WordAt(blob, 20), 1u);
    // The 48 already include the 8 bytes of an empty face part, so they come off before the real
    // part is added. Without points that is 48 - 8 + 76 = 116.
    EXPECT_EQ(blob.size(), kHeaderAndEmptyParts - 8 + facePart);

    // Only the size is written unless the buffer is exactly as large as the blob.
    Blob shorter(blob.size(), 0xAA);
    // The buffer really has the full size and only the stated size is one less, so bytes written
    // in spite of it would land in the 0xAA pattern and be seen.
    uint32_t size = static_cast<uint32_t>(blob.size() - 1);
    EXPECT_EQ(engine.ops().exportState(engine.engine(), 512, engine.faces().data(), 1,
                                       shorter.data(), &size),
              STATUS_OK);
    EXPECT_EQ(size, blob.size());
    EXPECT_EQ(shorter, Blob(blob.size(), 0xAA));
  }
}

TEST(State, RescalesHalvesAwayFromZeroAndCutsTheRestTowardZero) {
  EngineFace face = {.id = 1, .rect = {3, -3, 10, 10}, .leftEye = {-1, 1}, .rightEye = {6, 1}};
  StatefulEngine original;
  original.Hold(std::span(&face, 1), true);
  // Hold copied the face, so the changes must go to the engine's copy. The array was made
  // writable; only the accessor adds const.
  EngineFace& held = const_cast<EngineFace&>(original.faces()[0]);
  held.points[14] = {3, -3};
  held.internalPoints[14] = {-1, 7};
  held.internalPoints[FACE_POINT_COUNT] = {AGE_ADULT, GENDER_FEMALE};

  struct Case {
    uint32_t stored;
    uint32_t current;
    Rect rect;
    Point leftEye;
    Point point;
    Point internalPoint;
  };
  // 4.5 + 0.5 gives 5, -4.5 + 0.5 gives -4, and -1.2 + 0.5 gives 0.
  for (const Case& scaled : {Case{2, 3, {5, -4, 15, 15}, {-1, 2}, {5, -4}, {-1, 11}},
                             Case{5, 6, {4, -3, 12, 12}, {0, 1}, {4, -3}, {0, 8}}}) {
    StatefulEngine target;
    // The export notes the reference size but leaves the coordinates alone; the import multiplies
    // by current / stored, adds 0.5 and cuts. With 6 / 5, a 7 becomes 8.4, then 8.9, then 8.
    ASSERT_EQ(target.Import(original.Export(scaled.stored), scaled.current), STATUS_OK);
    const EngineFace& imported = target.faces()[0];
    EXPECT_EQ(imported.rect, scaled.rect) << scaled.current;
    EXPECT_EQ(imported.leftEye, scaled.leftEye) << scaled.current;
    EXPECT_EQ(imported.points[14], scaled.point) << scaled.current;
    EXPECT_EQ(imported.internalPoints[14], scaled.internalPoint) << scaled.current;
    // Age and gender are no coordinates, so they must pass through unscaled at both ratios.
    EXPECT_EQ(imported.internalPoints[FACE_POINT_COUNT], (Point{AGE_ADULT, GENDER_FEMALE}));
  }
}

TEST(State, TakesAReferenceSizeOfZeroUnlessItWouldDivide) {
  StatefulEngine original;
  support::Frame frame = SamplePortrait();
  original.Analyse(frame);
  const EngineFace& face = original.faces()[0];

  StatefulEngine same;
  // Equal sizes need no scaling, so 0 to 0 is accepted and no division by the stored size takes
  // place.
  ASSERT_EQ(same.Import(original.Export(0), 0), STATUS_OK);
  EXPECT_EQ(same.faces()[0].rect, face.rect);
  EXPECT_TRUE(std::ranges::equal(std::span(same.faces()[0].points, FACE_POINT_COUNT),
                                 std::span(face.points, FACE_POINT_COUNT)));
  EXPECT_TRUE(same.Processed(Makeup()) == original.Processed(Makeup()));

  // Scaled by 0, everything becomes 0; nothing can be scaled from 0.
  StatefulEngine target;
  ASSERT_EQ(target.Import(original.Export(512), 0), STATUS_OK);
  EXPECT_EQ(target.faces()[0].rect, (Rect{0, 0, 0, 0}));
  const Blob before = target.Export(512);
  // Here the factor would be 512 / 0, so the blob is refused although its digest is right.
  EXPECT_EQ(target.Import(original.Export(0), 512), STATUS_BAD_RECORD);
  EXPECT_EQ(target.Export(512), before);
}

// A record's spare iris word, which only the writer knows, may hold anything; an edge of its iris,
// which a reader takes as a row, may not lie beyond any picture.
TEST(State, CarriesTheWordsThatNoReaderTakesWhateverTheyHold) {
  StatefulEngine original;
  const Blob blob = original.AnalyseAndExport();
  // The face part's size already includes its own size and count words, so 16 plus that size
  // reaches the second part. Its size and count take 8 bytes more before the first record.
  const size_t record = 16 + WordAt(blob, 16) + 8;
  constexpr int kFirstIrisSpare = 15;
  constexpr int kFirstIrisTopEdge = 19;

  // Writes one word of the record in little-endian order and reseals a copy, so an import judges
  // the value and not a broken digest.
  const auto withWord = [&](int word, uint32_t value) {
    Blob changed = blob;
    for (int i = 0; i < 4; ++i)
      changed[record + 4 * word + i] = static_cast<uint8_t>(value >> 8 * i);
    Seal(changed);
    return changed;
  };
  StatefulEngine target;
  EXPECT_EQ(target.Import(withWord(kFirstIrisSpare, 0x7fffffff), 512), STATUS_OK);
  // The same value as in the spare word is refused here, because this word is used as a row of the
  // picture.
  EXPECT_EQ(target.Import(withWord(kFirstIrisTopEdge, 0x7fffffff), 512), STATUS_BAD_RECORD);
}

// A blob that another architecture wrote, MIREL_STORED_STATE. MIREL_WRITE_STATE=FILE writes it
// anew.
TEST(State, AStoredBlobIsReadAndWrittenAgainToTheByte) {
  // Writing does not replace the test: the stored file is still read afterwards. The temporary
  // stream closes at the end of its statement, so if both paths name one file, the new bytes are
  // complete before they are read.
  if (const char* path = std::getenv("MIREL_WRITE_STATE")) {
    StatefulEngine original;
    const Blob blob = original.AnalyseAndExport();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()),
               static_cast<std::streamsize>(blob.size()));
  }
  std::ifstream file(MIREL_STORED_STATE, std::ios::binary);
  ASSERT_TRUE(file) << MIREL_STORED_STATE;
  const Blob stored{std::istreambuf_iterator<char>(file), {}};

  StatefulEngine engine;
  ASSERT_EQ(engine.Import(stored, 512), STATUS_OK);
  // The import and the export both use 512, so a blob stored for that size is not rescaled and
  // must come back unchanged.
  EXPECT_EQ(engine.Export(512), stored);
}

}  // namespace
}  // namespace mirel
