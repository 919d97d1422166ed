// Masks: their components, the mouth's contour, and the compressed templates.
#include "image/mask.h"

#include "image/components.h"
#include "image/contour_mask.h"
#include "image/lzw.h"
#include "image/template_decoder.h"
#include "tests/image/planes.h"
#include "tools/templates/template_encoder.h"

namespace mirel {
namespace {

using support::Frame;
using support::TestHeap;
using templates::Bytes;
using test::FlatPlane;
using test::MakePlane;
using test::NoisePlane;
using test::Samples;
using test::SamplesOf;
using test::TextPlane;

TEST(FillRect, StopsAtTheBorder) {
  const GrayImage plane = FlatPlane({4, 3}, '.');
  // Columns -2 to 1 are cut to 0 and 1, and rows 1 to 9 to 1 and 2. The next call has a negative
  // width and must write nothing.
  FillRect(plane, {-2, 1, 4, 9}, '#');
  FillRect(plane, {3, 0, -2, 2}, '!');
  EXPECT_EQ(SamplesOf(plane), SamplesOf(TextPlane({"....", "##..", "##.."})));
}

TEST(ClearRectAllPlanes, MakesTheRectangleBlackInEveryLayout) {
  for (const ImageFormat format : {FORMAT_GRAY8, FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV444P,
                                   FORMAT_YUV422P, FORMAT_YUV420P, FORMAT_NV12}) {
    const Frame before(support::Picture(9, 7, {200, 50, 50}), format);
    Frame after = before;
    // The width of 20 is cut to the 5 columns from 4 to 8. The corner is even, so the rectangle
    // begins on a whole chroma sample and no neighbour outside it changes colour.
    ClearRectAllPlanes(*after.image(), {4, 2, 20, 2});
    EXPECT_EQ(support::ChangedRegion(before, after), (Rect{4, 2, 5, 2}));
    EXPECT_EQ(after.luma(7, 3), 0);
    // A gray image has no chroma to compare. In the other layouts black means luma 0 with both
    // chroma samples at 127, not 128.
    if (format == FORMAT_GRAY8) continue;
    EXPECT_EQ(after.sample(1, 7, 3), 127);
    EXPECT_EQ(after.sample(2, 4, 2), 127);
  }
}

TEST(DilateMask3x3, GrowsOneValueInPlace) {
  // Three of the sizes are narrower or lower than the 3 by 3 window, so the border cases meet in a
  // single pixel.
  for (const Size size : {Size{40, 9}, Size{1, 9}, Size{9, 1}, Size{2, 2}}) {
    test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
      const GrayImage noise = NoisePlane(size);
      // The mask is made anew inside the callback because the call overwrites it, and a later run
      // must start from fresh samples. About one sample in eight is 0, the value that grows.
      const GrayImage mask = MakePlane(size, [&](int x, int y) { return noise.at(x, y) % 8; });
      // This is worked out before the call, since source and target are the same plane afterwards.
      // A pixel becomes 0 if a 0 lies in its clipped neighbourhood, else 254.
      const GrayImage expected = MakePlane(size, [&](int x, int y) {
        const Samples near = SamplesOf(mask.crop(Intersect({x - 1, y - 1, 3, 3}, mask.bounds())));
        return std::ranges::count(near, 0) > 0 ? 0 : 254;
      });
      // Working in place is the point here: a result written too early would be read again as
      // source and let the zeros spread further than one pixel.
      MIREL_TRY(DilateMask3x3(heap, mask, mask, 0, 254));
      EXPECT_EQ(SamplesOf(mask), SamplesOf(expected));
      return Status::kOk;
    });
  }
}

std::vector<Rect> BoxesOf(const BlobList& blobs) {
  std::vector<Rect> boxes;
  for (const Blob& blob : blobs) boxes.push_back(blob.box);
  return boxes;
}

TEST(LabelComponents, JoinsArmsAndCornersAndListsInOrderOfCompletion) {
  const GrayImage plane = TextPlane({"############",  //
                                     "##.#.#....#.",  //
                                     "##...#..#.#.",  //
                                     "##...#...#..",  //
                                     "#.###..#.#.."});
  TestHeap heap;
  BlobList blobs;
  // The region leaves out row 0 and column 0, whose marks would otherwise join the U. The boxes
  // are still given in the plane's coordinates, not the region's.
  ASSERT_EQ(LabelComponents(heap, plane, {1, 1, 11, 4}, '#', blobs), Status::kOk);
  // Three end in the last row: the U began first, and the lone pixel last.
  ASSERT_EQ(BoxesOf(blobs),
            (std::vector<Rect>{{3, 1, 1, 1}, {1, 1, 5, 4}, {8, 1, 3, 4}, {7, 4, 1, 1}}));

  const auto codes = [](const Blob& blob, int y) {
    Samples row;
    for (const Blob::Code code : blob.mask.span(y)) row.push_back(static_cast<int>(code));
    return row;
  };
  // In this row 3 stands on the blob's own pixels, 2 beside them, and 1 on the lone pixel at (3,
  // 1), which lies inside the U's box but belongs to another blob.
  EXPECT_EQ(codes(blobs[1], 0), (Samples{3, 2, 1, 2, 3}));
  // One row down, the middle pixel is background with no pixel of the U next to it, hence 0.
  EXPECT_EQ(codes(blobs[1], 1), (Samples{3, 2, 0, 2, 3}));
  // The points run from the bottom row up, and from left to right within row 2.
  EXPECT_EQ(std::vector(blobs[2].points.begin(), blobs[2].points.end()),
            (std::vector<Point>{{9, 4}, {9, 3}, {8, 2}, {10, 2}, {10, 1}}));

  // Finding nothing is not an error in the arguments, but it must still empty the list left by the
  // earlier call. A region without columns is a bad argument.
  EXPECT_EQ(LabelComponents(heap, plane, plane.bounds(), 'x', blobs), Status::kNotApplicable);
  EXPECT_EQ(blobs.size(), 0);
  EXPECT_EQ(LabelComponents(heap, plane, {0, 0, 0, 4}, '#', blobs), Status::kBadArgument);
}

TEST(LabelComponents, PartitionsNoiseIntoSeparateConnectedBlobs) {
  const GrayImage noise = NoisePlane({70, 50});
  // Samples below the limit are set, so about a fifth, two fifths and five eighths of the plane:
  // from scattered specks to large tangled blobs.
  for (const int density : {50, 100, 160}) {
    const GrayImage mask =
        MakePlane(noise.size(), [&](int x, int y) { return noise.at(x, y) < density; });
    TestHeap heap;
    BlobList blobs;
    ASSERT_EQ(LabelComponents(heap, mask, mask.bounds(), 1, blobs), Status::kOk);

    // Counts how many blobs claim each pixel. Being equal to the mask of zeros and ones at the end
    // means that each set pixel is in exactly one blob and no clear pixel is in one.
    const GrayImage counts = FlatPlane(mask.size(), 0);
    for (const Blob& blob : blobs) {
      EXPECT_EQ(BoundingBox(blob.points.span()), blob.box);
      for (const Point point : blob.points) {
        ++counts.at(point.x, point.y);
        // A set neighbour, corners included, must be in the same blob, and a clear one must not.
        // Two blobs that touch would fail here.
        const Rect near = Intersect({point.x - 1, point.y - 1, 3, 3}, mask.bounds());
        for (int y = near.y; y < Bottom(near); ++y) {
          for (int x = near.x; x < Right(near); ++x)
            ASSERT_EQ(blob.contains({x, y}), mask.at(x, y));
        }
      }
    }
    EXPECT_EQ(SamplesOf(counts), SamplesOf(mask));
  }
}

TEST(LabelComponents, SurvivesEachFailedAllocation) {
  // The value is 0 only where x and y are both even, which gives 10 * 7 = 70 single pixels that do
  // not touch, each a blob of its own.
  const GrayImage dots = MakePlane({20, 14}, [](int x, int y) { return (x | y) % 2; });
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    BlobList blobs;
    return LabelComponents(heap, dots, dots.bounds(), 0, blobs);
  });
}

TEST(SelectComponentsByArea, KeepsTheLargerOnesUnlessThereAreNone) {
  const GrayImage plane = TextPlane({"#.##.###.#", ".........#"});
  TestHeap heap;
  BlobList blobs;
  ASSERT_EQ(LabelComponents(heap, plane, plane.bounds(), '#', blobs), Status::kOk);
  // The areas are 1, 2, 3 and 2. The limit itself does not pass, so 3 leaves nothing; the call
  // then reports that and keeps the four blobs, as the painting shows.
  EXPECT_EQ(SelectComponentsByArea(blobs, 3), Status::kNotApplicable);
  EXPECT_EQ(PaintComponents(plane, blobs, 'a'), 4);
  // Above 1 there are three blobs. The lone pixel is dropped from the list and so keeps its 'a'
  // when the others turn to 'b'.
  EXPECT_EQ(SelectComponentsByArea(blobs, 1), Status::kOk);
  EXPECT_EQ(PaintComponents(plane, blobs, 'b'), 3);
  EXPECT_EQ(SamplesOf(plane), SamplesOf(TextPlane({"a.bb.bbb.b", ".........b"})));
  EXPECT_EQ(SelectComponentsByArea(blobs, 9), Status::kOk) << "what is kept is not judged again";
}

TEST(ResamplePointList, PicksWhenShrinkingAndInterpolatesWhenGrowing) {
  const auto resample = [](const Samples& source, int count) {
    Samples target(count);
    ResamplePointList(source, target);
    return target;
  };
  EXPECT_EQ(resample({0, 10, 40, 50}, 4), (Samples{0, 10, 40, 50}));
  // Entries at even places are the source samples. Those between are not plain midpoints: -5 is
  // below every source sample, so a caller must expect results outside the source's range.
  EXPECT_EQ(resample({0, 10, 40, 50}, 8), (Samples{0, -5, 10, 35, 40, 45, 50, 55}));
  // The places are i * 5 / 3, that is 0, 1.67 and 3.33, and the nearest samples 0, 2 and 3 are
  // taken; the last sample is not reached.
  EXPECT_EQ(resample({0, 10, 20, 30, 40}, 3), (Samples{0, 20, 30}));
  EXPECT_EQ(resample({3, 9}, 3), (Samples{3, 6, 9}));
  EXPECT_EQ(resample({7}, 3), (Samples{7, 7, 7}));
}

TEST(VerticalAverage5, LeavesTwoRowsAtEitherEnd) {
  const GrayImage target = FlatPlane({1, 6}, 1);
  VerticalAverage5(MakePlane({1, 6}, [](int, int y) { return y == 0 ? 0 : 254; }), target);
  // Row 2 averages rows 0 to 4: 4 * 254 / 5 = 203.2, cut to 203. Row 3 no longer sees the zero.
  // The ones show that the two rows at either end of the target are not written.
  EXPECT_EQ(SamplesOf(target), (Samples{1, 1, 203, 254, 1, 1}));
}

// Red lips round an opening in rows 14..25, measured earlier at half this scale.
class ContourMaskTest : public testing::Test {
 protected:
  static constexpr Size kSize = {30, 40};

  Status Build(Heap& heap) {
    // The scale of 200 against the curves' 100 doubles each guide coordinate: 15 columns become
    // 30, and the rows 3, 10 and 17 become 6, 20 and 34.
    return BuildContourMask(heap, 200, patches_, curves_, mask_, top_, bottom_);
  }

  // Members are initialised in the order of declaration, so these must stay above curves_, which
  // is built from them. Note that curves_ takes the lower curve before the middle one.
  const Samples upper_ = Samples(15, 3), middle_ = Samples(15, 10), lower_ = Samples(15, 17);
  ContourCurves curves_ = {upper_, lower_, middle_, 2, 12, 100};
  RotatedPatches patches_ = {FlatPlane(kSize, 200), MakePlane(kSize, [](int, int y) {
                               return y >= 14 && y <= 25 ? 130 : 170;
                             })};
  // Filled with 9, a value the result never holds, so a sample that the call leaves unwritten is
  // noticed.
  GrayImage mask_ = FlatPlane(kSize, 9);
  Samples top_ = Samples(kSize.width), bottom_ = Samples(kSize.width);
};

TEST_F(ContourMaskTest, FindsTheLipsInCrAndDropsDarkOrRedPixels) {
  // At this brightness 60 is the least luma that stays in the mask, and 59 drops out. In Cr, 130
  // stays and 131 drops out.
  patches_.luma.at(10, 17) = 59;
  patches_.luma.at(11, 17) = 60;
  patches_.cr.at(12, 19) = 131;
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) { return Build(heap); });

  EXPECT_EQ(top_, Samples(kSize.width, 14));
  EXPECT_EQ(bottom_, Samples(kSize.width, 25));
  const GrayImage expected = FlatPlane(kSize, 0);
  // The guides' columns 2 to 12 become 4 to 24, the last included, so the right edge is 25. The
  // contour rows above are filled for the full width of 30, beyond the mask's columns.
  FillRect(expected, RectFromEdges(4, 14, 25, 26), 1);
  expected.at(10, 17) = expected.at(12, 19) = 0;
  EXPECT_EQ(SamplesOf(mask_), SamplesOf(expected));
}

TEST_F(ContourMaskTest, AsksLessLightOfADarkMouth) {
  // With a luma of 200 the limit was 60; a mouth of 50 throughout is still accepted, and 49 is
  // not.
  patches_.luma.fill(50);
  EXPECT_EQ(Build(DefaultHeap()), Status::kOk);
  patches_.luma.fill(49);
  EXPECT_EQ(Build(DefaultHeap()), Status::kNotApplicable);
}

TEST_F(ContourMaskTest, RefusesUnusableGuides) {
  curves_.xEnd = 1;
  EXPECT_EQ(Build(DefaultHeap()), Status::kNotApplicable);
  // The columns are still reversed from the check above, so this also shows that a zero scale is
  // reported first.
  curves_.scaleDen = 0;
  EXPECT_EQ(Build(DefaultHeap()), Status::kBadArgument);
}

// Packs codes by hand, so that the decoder is not only held to our own encoder.
Bytes Pack(const Samples& codes, size_t nineBitCodes = SIZE_MAX) {
  Bytes stream;
  int position = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    // Codes go out with the highest bit first, nine bits each and ten after the first
    // nineBitCodes. The code 257, 100000001 in binary, becomes the bytes 0x80 and 0x80, the rest
    // of the last byte being zero.
    for (int bit = i < nineBitCodes ? 8 : 9; bit >= 0; --bit, ++position) {
      if (position % 8 == 0) stream.push_back(0);
      stream.back() |= (codes[i] >> bit & 1) << (7 - position % 8);
    }
  }
  return stream;
}

std::string Decode(const Bytes& stream) {
  TestHeap heap;
  HeapArray<uint8_t> bytes;
  // A text that no stream here decodes to, so that a refusal cannot be taken for an empty result.
  if (DecodeLzw(heap, stream, bytes) != Status::kOk) return "(refused)";
  return {bytes.begin(), bytes.end()};
}

TEST(DecodeLzw, ReadsHandMadeStreams) {
  constexpr int kClear = 256, kEnd = 257;
  EXPECT_EQ(Decode(Pack({kEnd})), "");
  // After "a", "b" and 258 = "ab", the next free entry is 260 itself. It is then the previous
  // string plus its own first letter, "aba", which makes a + b + ab + aba.
  EXPECT_EQ(Decode(Pack({'a', 'b', 258, 260, kEnd})), "abababa");
  // The clear code empties the dictionary, so 258 is "aa" before it and "bb" after it.
  EXPECT_EQ(Decode(Pack({'a', 258, 259, kClear, 'b', 258, kEnd})), "aaaaaabbb");
  // Refused in turn: an entry with no string before it, an entry beyond the next free one after a
  // clear (258 would be the next), and a stream without an end code.
  EXPECT_EQ(Decode(Pack({258, kEnd})), "(refused)");
  EXPECT_EQ(Decode(Pack({'a', 'b', kClear, 'c', 259, kEnd})), "(refused)");
  EXPECT_EQ(Decode(Pack({'a', 'b'})), "(refused)");

  // The first code adds no entry and the other 253 fill 258 to 510. The width grows to ten bits at
  // that point, before 511 is even defined; 'y' then defines it as "xy". Widening one code later
  // would misread the rest.
  Samples widening(254, 'x');
  widening.insert(widening.end(), {'y', 511, kEnd});
  EXPECT_EQ(Decode(Pack(widening, 254)), std::string(254, 'x') + "yxy");
}

TEST(DecodeResource, ReturnsWhatWasEncoded) {
  const GrayImage noise = NoisePlane({415, 310});  // Fills the dictionary.
  const GrayImage bands = MakePlane(noise.size(), [](int, int y) { return y / 100; });
  // A record may hold no image beside its mask, and must then give back an empty one.
  for (const ConstGrayView image : {ConstGrayView{}, ConstGrayView(noise)}) {
    const Bytes record = templates::EncodeTemplate(image, bands);
    test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
      DecodedTemplate decoded;
      MIREL_TRY(DecodeResource(heap, record, decoded));
      EXPECT_EQ(decoded.mask.size(), bands.size());
      EXPECT_EQ(SamplesOf(decoded.mask), SamplesOf(bands));
      EXPECT_EQ(SamplesOf(decoded.image), SamplesOf(image));
      return Status::kOk;
    });
  }
}

TEST(DecodeResource, RefusesOrSurvivesEveryDamagedByte) {
  const Bytes record = templates::EncodeTemplate({}, TextPlane({"abab", "abaa"}));
  for (size_t i = 0; i < record.size(); ++i) {
    TestHeap heap;
    DecodedTemplate decoded;
    // Each proper prefix, the empty one included, must be recognised as cut short.
    EXPECT_EQ(DecodeResource(heap, std::span(record).first(i), decoded), Status::kBadRecord);
    Bytes damaged = record;
    damaged[i] ^= 0x15;
    // Some damage still gives a readable record. Then the mask's size must agree with the bytes
    // really decoded, which are 16 more than its samples.
    if (DecodeResource(heap, damaged, decoded) != Status::kOk) continue;
    EXPECT_EQ(SamplesOf(decoded.mask).size() + 16, decoded.bytes.span().size());
  }
}

}  // namespace
}  // namespace mirel
