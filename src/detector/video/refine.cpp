// Tracked-face refinement: a face the scan missed is followed by its colour, edge by edge from its
// predicted box, checked for a plausible size, shape and colour, then by its projection profiles;
// an implausible colour box holds the face at its old box or drops it.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_point.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kStripFraction = 410;  // Q10: 40 % of an edge strip.
constexpr uint32_t kLooseFraction = 179;  // 17.5 % of a small face's box.
constexpr uint32_t kFirmFraction = 358;   // 35 % of a larger one's.
constexpr int32_t kLargerFace = 484;      // Reference area of a 22-pixel face.
constexpr int32_t kDarkFace = 20;
constexpr int32_t kBrightFace = 180;
constexpr int32_t kCentrePullQ10 = 154;
constexpr int32_t kCentrePullHold = 9;   // Frames missed while a near box is pulled onto the old.
constexpr int32_t kColourlessHold = 20;  // Frames missed after which only colour ranges follow.
constexpr uint32_t kGridSamples = 22;
constexpr int32_t kOne = 65536;

// The class that the face's samples mostly have: 2 over 85 % class 2, 1 over 85 % classes 1 and 2.
uint32_t TargetClass(const FaceRecord& face) {
  const uint64_t c0 = face.colour.classCounts[0];
  const uint64_t c1 = face.colour.classCounts[1];
  const uint64_t c2 = face.colour.classCounts[2];
  const uint64_t all = c0 + c1 + c2;
  if (100 * c2 > 85 * all) return 2;
  return 85 * all < 100 * (c1 + c2) ? 1 : 0;
}

bool InRange(int32_t value, int32_t low, int32_t high) {
  const int32_t byte = low & 0xff;
  return value >= byte && value <= (high & 0xff);
}

enum class Edge { kGrowing, kShrinking, kFinal };

struct EdgeSearch {
  const FrameBuffers& frame;
  const FaceRecord& face;
  int32_t left, top, right, bottom;
  Edge state[4] = {Edge::kGrowing, Edge::kGrowing, Edge::kGrowing, Edge::kGrowing};
  bool grew[4] = {};

  bool Matches(int32_t x, int32_t y, int32_t width, int32_t height) const {
    return TestEdgeColour(frame, face, x, y, uint32_t(std::max(width, 0)),
                          uint32_t(std::max(height, 0)), kStripFraction);
  }

  // One edge's turn: `outside` and `inside` test the strips beyond and within it; `step` moves it
  // out (+1) or in (-1). Whether it moved.
  template <typename Outside, typename Inside, typename Step>
  bool Turn(int e, bool canGrow, Outside outside, bool canShrink, Inside inside, Step step) {
    switch (state[e]) {
      case Edge::kGrowing:
        if (canGrow && outside()) {
          step(1);
          grew[e] = true;
          return true;
        }
        state[e] = grew[e] ? Edge::kFinal : Edge::kShrinking;
        return false;
      case Edge::kShrinking:
        if (canShrink && !inside()) {
          step(-1);
          return true;
        }
        state[e] = Edge::kFinal;
        return false;
      case Edge::kFinal: return false;
    }
    return false;
  }

  void Run(const Rect& map) {
    int32_t across = std::max(0, right - left + 1);
    for (bool moved = true; moved;) {
      moved = false;
      moved |= Turn(
          0, top > map.y, [&] { return Matches(left, top - 1, across, 1); }, top + 1 < bottom,
          [&] { return Matches(left, top + 1, across, 1); }, [&](int32_t d) { top -= d; });
      moved |= Turn(
          1, bottom + 1 < map.y + map.height - 1,
          [&] { return Matches(left, bottom + 1, across, 1); }, bottom - 1 > top,
          [&] { return Matches(left, bottom - 1, across, 1); }, [&](int32_t d) { bottom += d; });
      const int32_t down = std::max(0, bottom - top + 1);
      moved |= Turn(
          2, left > map.x, [&] { return Matches(left - 1, top, 1, down); }, left + 1 < right,
          [&] { return Matches(left + 1, top, 1, down); }, [&](int32_t d) { left -= d; });
      moved |= Turn(
          3, right + 1 < map.x + map.width - 1, [&] { return Matches(right + 1, top, 1, down); },
          right - 1 > left, [&] { return Matches(right - 1, top, 1, down); },
          [&](int32_t d) { right += d; });
      across = std::max(0, right - left + 1);
    }
  }
};

uint32_t MinUnsigned(int64_t a, int64_t b) { return uint32_t(std::min(uint32_t(a), uint32_t(b))); }

// Whether a box has a face's size, shape and colour.
bool Plausible(const EffectiveSettings& effective, const FrameBuffers& frame,
               const FaceRecord& face, const Rect& box) {
  const int64_t w = uint32_t(box.width);
  const int64_t h = uint32_t(box.height);
  const int64_t m = std::min(w, h);
  const int64_t most = std::max(w, h);
  const int64_t area = w * h;
  const int64_t ref = face.referenceArea;
  if (m < int64_t{effective.minFace / 2} || most > int64_t{3 * effective.maxFace / 2} ||
      most >= 25 * m / 10) {
    return false;
  }
  const int64_t spread = face.colour.rangesMeasured != 0 ? 4 : 2;
  if (ref > spread * area || area > spread * ref) return false;
  uint32_t fraction = kLooseFraction;
  if (ref >= kLargerFace) {
    const int64_t p = int64_t{face.track.previousWorkingBox.width} *
                      int64_t{face.track.previousWorkingBox.height};
    if (p > 3 * area || 3 * p < area) return false;
    fraction = kFirmFraction;
  }
  if (!TestEdgeColour(frame, face, box.x, box.y, uint32_t(w), uint32_t(h), fraction)) return false;
  if (face.colour.rangesMeasured == 0 && face.trackingState > kColourlessHold) return false;
  const WorkingImage& image = *frame.scan.working;
  const bool wholeFrame = w >= int64_t{image.width} - 1 || h >= int64_t{image.height} - 1;
  return !(wholeFrame && (face.trackingState > kSteadyMisses || face.colour.lumaMean < kDarkFace));
}

// A box wider (or taller) than 1.25 narrows to 1.25 about R's centre, inside the colour box.
void LimitAspect(Rect& box, int32_t left, int32_t top, int32_t right, int32_t bottom, const Rect& r,
                 const WorkingImage& image) {
  const int32_t w0 = right - left + 1;
  const int32_t h0 = bottom - top + 1;
  if (w0 < 2 || h0 < 2) return;
  const auto narrow = [](int32_t lengthAcross, int32_t centre, int32_t low, int32_t high,
                         int32_t limit, int32_t& position, int32_t& length) {
    const int32_t wanted = (100 * lengthAcross) / 80;
    const int32_t start = centre - wanted / 2;
    if (start >= low) {
      position = centre + wanted / 2 > high ? std::max(0, high - wanted + 1) : std::max(0, start);
    }
    length = int32_t(MinUnsigned(wanted, limit - 1 - position));
  };
  if (80 * h0 <= 100 * w0 && 80 * w0 > 100 * h0) {
    narrow(h0, r.x + (r.width >> 1), left, right, int32_t(image.width), box.x, box.width);
  } else if (80 * h0 > 100 * w0) {
    narrow(w0, r.y + (r.height >> 1), top, bottom, int32_t(image.height), box.y, box.height);
  }
}

// Square about the centre, moved along the colour box's longer side toward R's centre.
void Square(Rect& box, int32_t left, int32_t top, int32_t right, int32_t bottom, const Rect& r) {
  const int32_t s = std::min(box.width, box.height);
  box.x += (box.width - s) / 2;
  box.y += (box.height - s) / 2;
  box.width = box.height = s;
  const bool tall = right - left <= bottom - top;
  const int32_t lo = (tall ? top : left) + s / 2;
  const int32_t hi = (tall ? bottom : right) - s / 2;
  if (lo >= hi) return;
  const int32_t centre = std::clamp(tall ? r.y + (r.height >> 1) : r.x + (r.width >> 1), lo, hi);
  (tall ? box.y : box.x) = centre - s / 2;
}

bool Overlaps(const Rect& a, const Rect& b) {
  return std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) &&
         std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
}

// The standard deviation test of a held face: its luma over the colour box, on a 10 x 10 grid or
// over every pixel of a small box; var = (n sum y^2 - (sum y)^2) / (n (n - 1)).
bool TextureMatches(const WorkingImage& image, const FaceRecord& face, const Rect& box) {
  const int32_t m = std::min(box.width, box.height);
  uint64_t sum = 0;
  uint64_t squares = 0;
  uint64_t n = 0;
  // A working image under two pixels wide or high has no pixel to sample.
  const auto add = [&](int32_t x, int32_t y) {
    if (image.width == 0 || image.height == 0) return;
    x = std::clamp(x, 0, int32_t(image.width) - 1);
    y = std::clamp(y, 0, int32_t(image.height) - 1);
    const uint32_t luma = image.luma()[size_t(y) * image.width + size_t(x)];
    sum += luma;
    squares += luma * luma;
    ++n;
  };
  if (m >= 20) {
    const int64_t step = (int64_t{m} * kOne) / 10;
    for (int64_t j = 0; j < 10; ++j) {
      for (int64_t k = 0; k < 10; ++k) {
        add(box.x + int32_t((k * step) >> 16), box.y + int32_t((j * step) >> 16));
      }
    }
  } else {
    for (int32_t j = 0; j < box.height; ++j) {
      for (int32_t k = 0; k < box.width; ++k) add(box.x + k, box.y + j);
    }
  }
  const uint64_t variance = n < 2 ? 0 : (n * squares - sum * sum) / (n * (n - 1));
  return uint64_t(uint32_t(face.colour.lumaDeviation)) <= 2 * uint64_t{IntegerSqrt64(variance)};
}

// The colour box is implausible: the face is removed, or held at R.
uint32_t Hold(FaceDetectorObject& detector, FaceRecord& face, const Rect& r,
              const Rect& colourBox) {
  int32_t limit = detector.requested.videoHoldLimit;
  const uint32_t curve = detector.frame.statistics->toneCurve;
  if (curve == 1 || curve == 2 || curve == 4) limit *= 2;
  if (face.trackingState > limit || detector.video.acceptedThisFrame != 0 ||
      face.track.age == face.trackingState) {
    RemoveFace(*detector.heap, &face);
    return 0;
  }
  face.confirmations = 2;
  if (face.colour.lumaMean >= kDarkFace &&
      !TextureMatches(*detector.frame.scan.working, face, colourBox)) {
    RemoveFace(*detector.heap, &face);
    return 0;
  }
  face.workingBox = r;
  return 0;
}

// The final box: the working box's centre, with the mean of its size and the colour box's.
Rect Blend(const Rect& working, const Rect& colour, int32_t width, int32_t height) {
  const int32_t s = (working.width + ((colour.width + colour.height) >> 1) + 1) >> 1;
  const int32_t x =
      std::min(std::max(0, (((working.width + 2 * working.x) & ~1) - s) / 2), width - 1);
  const int32_t y =
      std::min(std::max(0, (((working.height + 2 * working.y) & ~1) - s) / 2), height - 1);
  return {x, y, x + s > width ? width - x : s, y + s > height ? height - y : s};
}

// The colour box kept to a face's proportions, squared where it overlaps the old box `r`, pulled
// onto the old centre when near it, and kept inside the image.
Rect ShapeColourBox(const WorkingImage& image, bool squared, const FaceRecord& face, Rect box,
                    const EdgeSearch& edges, const Rect& r) {
  const auto wi = int32_t(image.width);
  const auto hi = int32_t(image.height);
  LimitAspect(box, edges.left, edges.top, edges.right, edges.bottom, r, image);
  if (squared && Overlaps(box, r)) {
    Square(box, edges.left, edges.top, edges.right, edges.bottom, r);
  }
  const int32_t cx = box.x + (box.width >> 1);
  const int32_t cy = box.y + (box.height >> 1);
  if (face.trackingState <= kCentrePullHold &&
      std::abs(cx - (r.x + (r.width >> 1))) < RoundShiftUp<10>(kCentrePullQ10 * r.width) &&
      std::abs(cy - (r.y + (r.height >> 1))) < RoundShiftUp<10>(kCentrePullQ10 * r.height)) {
    box = {cx - (r.width >> 1), cy - (r.height >> 1), r.width, r.height};
  }
  box.x = std::clamp(box.x, 0, wi - 1);
  box.y = std::clamp(box.y, 0, hi - 1);
  box.width = std::min(box.x + box.width, wi) - box.x;
  box.height = std::min(box.y + box.height, hi) - box.y;
  return box;
}

// The face followed by its profiles from its predicted or old box `r`, inside the valid area;
// its working box where they lead. kOutOfMemory when the profiles of the new box could not be
// stored.
Status FollowProfiles(const ProfileSearch& frame, FaceRecord& face, const Rect& r) {
  const ValidArea& area = frame.area;
  Rect s = face.track.predictedBox.width != 0 ? face.track.predictedBox : r;
  s.x = std::min(std::max(s.x, area.left), area.right - 1);
  if (s.x + s.width > area.right) s.width = area.right - s.x;
  s.y = std::min(std::max(s.y, area.top), area.bottom - 1);
  if (s.y + s.height > area.bottom) s.height = area.bottom - s.y;
  const uint32_t side = std::min(uint32_t(s.width), uint32_t(s.height));

  ProjectionProfile& rows = face.profiles[0];
  ProjectionProfile& columns = face.profiles[1];
  if (rows.valid == 0 || columns.valid == 0 || face.trackingState == kSeen) {
    return BuildBoxSampleGrid(*frame.heap, *frame.image, &columns, &rows, kGridSamples,
                              kGridSamples, s.x * kOne, s.y * kOne, side * kOne, side * kOne);
  }
  FixedBox tracked;
  MIREL_TRY(TrackProfiles(frame, face, s.x * kOne, s.y * kOne, side * kOne, tracked));
  tracked.x = std::min(std::max(tracked.x, area.left * kOne), (area.right - 2) * kOne);
  if (tracked.x + tracked.width > area.right * kOne) tracked.width = area.right * kOne - tracked.x;
  tracked.y = std::min(std::max(tracked.y, area.top * kOne), (area.bottom - 2) * kOne);
  if (tracked.y + tracked.height > area.bottom * kOne) {
    tracked.height = area.bottom * kOne - tracked.y;
  }
  face.workingBox = {tracked.x >> 16, tracked.y >> 16, tracked.width >> 16, tracked.height >> 16};
  return BuildBoxSampleGrid(*frame.heap, *frame.image, &columns, &rows, kGridSamples, kGridSamples,
                            tracked.x, tracked.y, uint32_t(tracked.width),
                            uint32_t(tracked.height));
}

}  // namespace

bool TestEdgeColour(const FrameBuffers& frame, const FaceRecord& face, int32_t x, int32_t y,
                    uint32_t width, uint32_t height, uint32_t fraction) {
  const uint64_t samples = uint64_t{width} * height;
  const uint64_t needed = (uint64_t{fraction} * samples) >> 10;
  if (samples == 0) return true;
  const WorkingImage& image = *frame.scan.working;
  const ColourClassMap& map = *frame.scan.colourMap;
  const uint32_t target = TargetClass(face);
  const bool classes = frame.statistics->colourFlag != 0 && target >= 1;
  const bool ranges = face.colour.rangesMeasured != 0;
  const int32_t mean = face.colour.lumaMean;
  // Pixels outside the working image never match.
  const int32_t x0 = std::max(x, 0);
  const int32_t y0 = std::max(y, 0);
  const auto x1 = int32_t(std::min<int64_t>(int64_t{x} + width, image.width));
  const auto y1 = int32_t(std::min<int64_t>(int64_t{y} + height, image.height));
  uint64_t count = 0;
  for (int32_t py = y0; py < y1; ++py) {
    const int32_t row = py >> 1;
    const uint8_t* luma = image.luma() + size_t(py) * image.width;
    const uint8_t* pairs = image.chroma() + size_t(row) * image.width;
    const uint8_t* cells = map.data + size_t(row) * (image.width / 2);
    for (int32_t px = x0; px < x1; ++px) {
      const int32_t column =
          std::clamp((x >> 1) + ((px - x) >> 1), 0, int32_t(image.width / 2) - 1);
      const int32_t luminance = luma[px];
      const int32_t u = pairs[2 * column];
      const int32_t v = pairs[2 * column + 1];
      const bool inLuma = InRange(luminance, face.colour.lumaLow, face.colour.lumaHigh);
      const bool inChroma = InRange(u, face.colour.minU, face.colour.maxU) &&
                            InRange(v, face.colour.minV, face.colour.maxV);
      bool match = false;
      if (mean < kDarkFace) {
        match = inLuma;
      } else if (ranges) {
        match = mean <= kBrightFace ? inChroma : luminance > 239 || inChroma;
      } else {
        match = classes || inLuma;
      }
      if (classes) match = match && cells[column] >= target;
      count += match ? 1 : 0;
    }
  }
  return count >= needed;
}

uint32_t RefineBoxByColour(FaceDetectorObject& detector, FaceRecord& face) {
  const Rect r = face.workingBox;
  const Rect start = face.track.predictedBox.width != 0 ? face.track.predictedBox : r;
  const WorkingImage& image = *detector.frame.scan.working;
  EdgeSearch search = {detector.frame,
                       face,
                       start.x,
                       start.y,
                       start.x + start.width - 1,
                       start.y + start.height - 1};
  search.Run(detector.frame.scan.mapRegion);

  Rect box;
  box.x = std::max(search.left, 0);
  box.y = std::max(search.top, 0);
  box.width =
      int32_t(MinUnsigned(search.right - search.left + 1, int32_t(image.width) - 1 - box.x));
  box.height =
      int32_t(MinUnsigned(search.bottom - search.top + 1, int32_t(image.height) - 1 - box.y));
  const Rect colourBox = box;
  face.workingBox = box;
  const EffectiveSettings& effective = detector.effective;
  if (!Plausible(effective, detector.frame, face, colourBox)) {
    return Hold(detector, face, r, colourBox);
  }
  const bool squared = OptionsOf(detector).squared;
  const Rect candidate = ShapeColourBox(image, squared, face, box, search, r);
  face.workingBox = r;
  if (FollowProfiles(ProfileSearchOf(detector), face, r) == Status::kOk &&
      Plausible(effective, detector.frame, face, face.workingBox)) {
    face.workingBox = Blend(face.workingBox, candidate, detector.frameWidth, detector.frameHeight);
    return 1;
  }
  face.workingBox = candidate;
  face.profiles[0].valid = face.profiles[1].valid = 0;
  return 1;
}

}  // namespace mirel::detector
