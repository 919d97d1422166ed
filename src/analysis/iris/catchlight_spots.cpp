/*
 * Looks for the bright reflections in a pair of irises and records them with the iris positions
 * they go with. AnalyzeCatchlights starts from the irises already in the record, has MatchIrises
 * compare them as mirror images and perhaps shift one centre, and calls FindSpots only for an
 * accepted pair. The search works in image coordinates, whereas the record holds positions
 * relative to the face's box. A refused pair is recorded as a result too; running out of memory is
 * not.
 */
#include "analysis/iris/catchlight_spots.h"

#include "image/accessors.h"
#include "image/components.h"
#include "image/resize.h"

namespace mirel {
namespace {

// Similarities in Q10.
constexpr int kMinScoreInPlace = 205;
constexpr int kMinScoreAfterSearch = 410;
constexpr int kMinScoreToMove = 677;
// A move needs this gain and kMinScoreToMove. From 300 in place to 700 the centre moves; from 500
// to 690 the gain is only 190, so the pair is accepted where it stands.
constexpr int kMinGainToMove = 206;

constexpr int kMinSpotLuma = 241;
constexpr int kMinRegionPerSpot = 10;

Rect SquareAround(Point centre, int reach, int side) {
  return {centre.x - reach, centre.y - reach, side, side};
}

// The corners at which a square is tried round an iris: `side` either way, as far as it fits.
Rect SearchArea(Point centre, int side, Size image) {
  // With side 21 and an extent of 640, a centre at 100 gives the corners 80 to 100. A centre at
  // 630 leaves only 610 to 618, so the last square still ends inside the image.
  const auto start = [&](int middle, int extent) {
    return std::min(std::max(middle - (side - 1), 0), extent - side - 1);
  };
  const int x = start(centre.x, image.width);
  const int y = start(centre.y, image.height);
  return {x, y, std::min(image.width - side - x, side), std::min(image.height - side - y, side)};
}

// A reflection tends to throw off the circle of the brighter eye, so its centre moves to where it
// mirrors the darker eye much better. The centres are in image coordinates. kNotApplicable when
// the irises are not alike enough.
Status MatchIrises(Heap& heap, const EngineImage& image, Point& first, Point& second,
                   int radiusSum) {
  const int radius = radiusSum / 2;
  const Rect firstBox = SquareAround(first, radius, 2 * radius + 1);
  const Rect secondBox = SquareAround(second, radius, 2 * radius + 1);
  if (!IsRectInside(firstBox, SizeOf(image)) || !IsRectInside(secondBox, SizeOf(image))) {
    return Status::kNotApplicable;
  }
  const int score = MirrorSsim(image, firstBox, secondBox);
  if (score < kMinScoreInPlace) return Status::kNotApplicable;

  const bool isFirstBrighter = CompareLumaSums(image, firstBox, secondBox) == Brighter::kFirst;
  Point& brighter = isFirstBrighter ? first : second;
  const Point darker = isFirstBrighter ? second : first;
  // An odd sum makes this square one pixel wider than the boxes above: 21 gives radius 10, boxes
  // of 21 and a side of 22.
  const int side = radiusSum + 1;
  std::optional<MirrorMatch> match;
  MIREL_TRY(FindBestMirrorMatch(heap, image, SquareAround(darker, radius, side),
                                SearchArea(brighter, side, SizeOf(image)), score, match));
  // No corner beat the score in place, which has passed its own limit, so kMinScoreAfterSearch is
  // not asked of it.
  if (!match) return Status::kOk;
  if (match->score >= kMinScoreToMove && match->score - score >= kMinGainToMove) {
    // This changes the caller's point. A score high enough to move also passes the test below, so
    // a refused pair keeps its centres.
    brighter = match->corner + Point{radius, radius};
  }
  return match->score >= kMinScoreAfterSearch ? Status::kOk : Status::kNotApplicable;
}

// A copy with a new centre, relative to the face, and the iris's box for its region.
IrisResult CatchlightIris(IrisResult iris, Point centre, Size face) {
  // Clamping at the left or top shifts the box, at the right or bottom it shrinks it. With radius
  // 10 in a face 100 wide, centre 5 gives x 0 and width 21, centre 95 gives x 85 and width 15.
  const int x = std::max(centre.x - iris.irisRadius, 0);
  const int y = std::max(centre.y - iris.irisRadius, 0);
  const int diameter = 2 * iris.irisRadius + 1;
  iris.eyeRegion = {x, y, std::min(face.width - x, diameter), std::min(face.height - y, diameter)};
  iris.irisCenter = centre;
  return iris;
}

// Stores both spots or neither; an eye need not have one.
Status FindSpots(Heap& heap, const EngineImage& image, Point origin, FaceCacheRecord& record) {
  const auto find = [&](const IrisResult& iris, Point& spot) {
    const Rect region = AlignRectToChroma(Translate(iris.eyeRegion, origin), image.format);
    return LabelEyeBoxComponents(heap, image, region, spot);
  };
  Point first{};
  Point second{};
  Status status = find(record.firstIris, first);
  if (status == Status::kOk) status = find(record.secondIris, second);
  // Here kFailed means that an eye has no spot. It must not be passed on, since the feature
  // analysis would keep it as the result of the whole call.
  if (status != Status::kOk) return status == Status::kOutOfMemory ? status : Status::kOk;
  record.firstSpot = first - origin;
  record.secondSpot = second - origin;
  return Status::kOk;
}

}  // namespace

Status AnalyzeCatchlights(Heap& heap, const EngineImage& image, const Rect& face,
                          FaceCacheRecord& record) {
  const Point origin = Origin(face);
  Point first = origin + record.firstIris.irisCenter;
  Point second = origin + record.secondIris.irisCenter;
  const int radiusSum = record.firstIris.irisRadius + record.secondIris.irisRadius;
  const Status matched = MatchIrises(heap, image, first, second, radiusSum);
  if (matched == Status::kOutOfMemory) return matched;
  const bool accepted = matched == Status::kOk;
  if (accepted) MIREL_TRY(FindSpots(heap, image, origin, record));

  record.firstCatchlightIris = CatchlightIris(record.firstIris, first - origin, SizeOf(face));
  record.secondCatchlightIris = CatchlightIris(record.secondIris, second - origin, SizeOf(face));
  record.catchlightFaceWidth = record.irisFaceWidth;
  // Set after the last step that can run out of memory, so that acceptance and refusal are both
  // final but a lack of memory is not.
  record.catchlightAnalysed = true;
  record.catchlightAccepted = accepted;
  return accepted ? Status::kOk : Status::kNotApplicable;
}

Status FindBestMirrorMatch(Heap& heap, const EngineImage& image, const Rect& pattern,
                           const Rect& searchArea, int threshold,
                           std::optional<MirrorMatch>& best) {
  best.reset();
  MirrorMatcher matcher;
  if (MirrorMatcher::Fits(image, pattern, searchArea)) {
    matcher = MirrorMatcher::Create(heap, image, pattern, searchArea);
    if (!matcher) return Status::kOutOfMemory;
  }
  // A pattern 21 wide is tried at every second corner, 11 by 11 over a full search area.
  const int step = std::max(pattern.width / 10, 1);
  for (int y = searchArea.y; y < Bottom(searchArea); y += step) {
    for (int x = searchArea.x; x < Right(searchArea); x += step) {
      // Rectangles reaching out of the image score from the image itself, as 0.
      const int score = matcher ? matcher.Score({x, y})
                                : MirrorSsim(image, pattern, {x, y, pattern.width, pattern.height});
      // Only a strictly higher score replaces the best, so the first of equal scores in row order
      // wins.
      if (score > (best ? best->score : threshold)) best = {{x, y}, score};
    }
  }
  return Status::kOk;
}

Status LabelEyeBoxComponents(Heap& heap, const EngineImage& image, const Rect& region,
                             Point& spot) {
  const Rect visible = Intersect(region, Bounds(image));
  // The maximum taken below needs at least one sample.
  if (IsEmpty(visible)) return Status::kFailed;
  const GrayImage luma = GrayImage::Allocate(heap, SizeOf(visible));
  if (!luma) return Status::kOutOfMemory;
  ExtractChannelDecimated(image, Component::kY, visible, luma);
  const uint8_t brightest = std::ranges::max(luma.samples());
  if (brightest < kMinSpotLuma) return Status::kFailed;

  BlobList spots;
  MIREL_TRY(LabelComponents(heap, luma, luma.bounds(), brightest, spots));
  const Rect box =
      std::ranges::max_element(spots, {}, [](const Blob& blob) { return Area(blob.box); })->box;
  // The division drops the remainder: a region of 441 pixels admits a box of 44 (10) but not one
  // of 45 (9).
  if (Area(visible) / Area(box) < kMinRegionPerSpot) return Status::kFailed;
  // The blob's box is relative to the visible region, so both origins are added to reach image
  // coordinates. Half the side is rounded up: 3 gives 2.
  spot = Origin(visible) + Origin(box) + Point{(box.width + 1) / 2, (box.height + 1) / 2};
  return Status::kOk;
}

}  // namespace mirel
