// Eye localisation: the eye cascade in a spiral over the halves of an upright patch of the face,
// and a vote map of the accepted windows that gives the two eye boxes.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_point.h"
#include "base/geometry.h"
#include "base/trig.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {
namespace {

constexpr int32_t kNormalisedWidth = 51;
constexpr int32_t kEarlyExitTotal = 1600;
constexpr int32_t kVideoEarlyExitTotal = 800;
constexpr int32_t kTrackedEdgeQ10 = 154;  // Of the working box's size.
constexpr int32_t kEyeAcceptance = 100;
constexpr int32_t kMaxRings = 99;
constexpr int32_t kMaxVoteSide = 42;
constexpr uint32_t kTooFastQ10 = 205;
constexpr int32_t kTooSmall = -100;

// Where the eyes of a face box lie, Q10 of its size: on a band of 0.7 of its height whose middle
// is 0.273 of the height below its top, each about a third of its width wide.
constexpr int32_t kEyeBandQ10 = 717;
constexpr int32_t kEyeLineQ10 = 280;
constexpr int32_t kEyeSizeQ10 = 341;
// Faces wider than 50 pixels and up to twice the area of a 51-pixel square are searched as they
// are; the others on a patch 51 pixels wide, with eyes of 17.
constexpr int32_t kLargestUnscaledArea = 2 * kNormalisedWidth * kNormalisedWidth;
constexpr int32_t kNormalisedEyeSize = kNormalisedWidth / 3;
// No eye is looked for within 0.185 of the patch width of the nose, 0.6 of the width below the
// patch's top in its middle.
constexpr int32_t kNoseDepthQ10 = 614;
constexpr int32_t kNoseRadiusQ10 = 189;
// The window sizes about the expected eye: 1.1 times it, it, and 1 / 1.1 and 1 / 1.21 times it.
constexpr int32_t kLargerEyeQ10 = 1126;
constexpr int32_t kSmallerEyeQ10 = 931;
// The grid step, of the window size: 0.06, and 0.12 in video.
constexpr int32_t kStepQ10 = 61;
constexpr int32_t kVideoStepQ10 = 123;
// The scale of the eye window per pixel of eye, both Q10: 2^20 / 14.
constexpr uint32_t kEyeScalePerPixel = DivideRounding(1 << 20, kEyeBaseWindow);
// The second vote peak lies more than 0.4 of the vote map's side from the first.
constexpr int32_t kPeakDistanceQ10 = 410;

// The top of the eye band above or below the face box's top: 0.273 h less half the band.
int32_t BandTop(int32_t h) {
  return RoundShiftUp<10>(kEyeLineQ10 * h) - ((kEyeBandQ10 * h + 512) >> 11);
}

// An accepted eye window: its square and the sum of its scores and its neighbours'.
struct EyeCandidate {
  int32_t x, y, size;
  int32_t score;
};

// The candidates of one face, in the order in which they were found.
class EyeCandidates {
 public:
  explicit EyeCandidates(Heap& heap) : heap_(heap) {}

  // False when there was no room for it: the candidate is lost.
  bool Add(const EyeCandidate& candidate) {
    if (count_ == items_.size()) {
      auto larger = HeapArray<EyeCandidate>::Allocate(heap_, std::max(2 * count_, kFirstRoom));
      if (!larger) return false;
      std::copy_n(items_.data(), count_, larger.data());
      items_ = std::move(larger);
    }
    items_[count_++] = candidate;
    return true;
  }

  const EyeCandidate* begin() const { return items_.data(); }
  const EyeCandidate* end() const { return items_.data() + count_; }

 private:
  static constexpr int kFirstRoom = 64;

  Heap& heap_;
  HeapArray<EyeCandidate> items_;
  int count_ = 0;
};

struct Half {
  int32_t x0, y0, x1, y1;  // Inclusive bounds.
  int32_t cx, cy;
};

// A circle of patch pixels.
struct Circle {
  int32_t x, y, radius;
};

// How the search moves over the patch of one face.
struct EyeSearch {
  int32_t x0, y0, x1, y1;  // Where windows start: inclusive bounds.
  Circle nose;             // Where no eye is looked for.
  bool quick;              // Stop a half once its scores pass `earlyExit`.
  int32_t earlyExit;
  bool coarse;  // On a grid twice as coarse, as video looks.
};

// Positions of the rings round the half's centre, most likely first. Returns false once a ring
// lies wholly beyond the half.
template <typename Try>
void Spiral(const EyeSearch& search, const Half& half, int32_t step, int32_t size, Try tryAt) {
  for (int32_t ring = 0, r = 0; ring < kMaxRings; ++ring, r += step) {
    if (half.cx - r < half.x0 && half.cy - r < half.y0 && half.cx + r > half.x1 &&
        half.cy + r > half.y1) {
      return;
    }
    for (int32_t y = half.cy - r; y <= half.cy + r; y += step) {
      for (int32_t x = half.cx - r; x <= half.cx + r; x += step) {
        if (y != half.cy - r && y != half.cy + r && x != half.cx - r && x != half.cx + r) continue;
        if (x < search.x0 || x > search.x1 || y < search.y0 || y > search.y1) continue;
        const int32_t cx = x + size / 2;
        const int32_t cy = y + size / 2;
        if (cx > half.x1 || cy > half.y1) continue;
        const Circle& nose = search.nose;
        if (Square(cx - nose.x) + Square(cy - nose.y) < Square(nose.radius)) continue;
        if (!tryAt(x, y)) return;
      }
    }
  }
}

// The windows of one size over both halves; accepted positions become candidates. kOutOfMemory:
// a candidate could not be kept, and the search goes on without it.
Status SearchSize(WindowState& window, uint32_t squaredSumShift, const EyeSearch& search,
                  int32_t eyeSize, EyeCandidates& candidates) {
  const uint32_t scale = RoundShiftUp<10>(kEyeScalePerPixel * uint32_t(eyeSize));
  const int32_t size = int32_t(RoundShiftUp<10>(kEyeBaseWindow * scale));
  if (size < kEyeBaseWindow) return Status::kOk;
  window.baseWindow = kEyeBaseWindow;
  window.scale = scale;
  window.scaleNormaliser = ScaleNormaliser(scale);
  const NormaliserShifts shifts = WindowNormaliserShifts(uint32_t(size), squaredSumShift);
  window.firstShift = shifts.first;
  window.secondShift = shifts.second;
  const int32_t step =
      std::max(1, RoundShiftUp<10>((search.coarse ? kVideoStepQ10 : kStepQ10) * size));
  const int32_t d = std::max(1, step >> 1);

  const int32_t midX = (search.x0 + search.x1) / 2;
  const int32_t midY = (search.y0 + search.y1) / 2;
  Half halves[2];
  if (search.x1 - search.x0 > search.y1 - search.y0) {
    halves[0] = {search.x0, search.y0, midX, search.y1, (search.x0 + midX) / 2, midY};
    halves[1] = {midX, search.y0, search.x1, search.y1, (midX + search.x1) / 2, midY};
  } else {
    halves[0] = {search.x0, search.y0, search.x1, midY, midX, (search.y0 + midY) / 2};
    halves[1] = {search.x0, midY, search.x1, search.y1, midX, (midY + search.y1) / 2};
  }
  Status result = Status::kOk;
  for (const Half& half : halves) {
    int32_t halfTotal = 0;
    Spiral(search, half, step, size, [&](int32_t x, int32_t y) {
      const int32_t s0 = ClassifyEyeWindow(window, x, y);
      if (s0 > 0) {
        int32_t total = s0;
        int32_t best = s0;
        int32_t bx = x;
        int32_t by = y;
        halfTotal += s0;
        const int32_t around[4][2] = {
            {x - d, y - d}, {x + d, y - d}, {x - d, y + d}, {x + d, y + d}};
        for (const auto& [nx, ny] : around) {
          const int32_t score = ClassifyEyeWindow(window, nx, ny);
          if (score <= 0) continue;
          total += score;
          halfTotal += score;
          if (score > best) {
            best = score;
            bx = nx;
            by = ny;
          }
        }
        if (total >= kEyeAcceptance && !candidates.Add({bx, by, size, total})) {
          result = Status::kOutOfMemory;
        }
      }
      return !(search.quick && halfTotal > search.earlyExit);
    });
  }
  return result;
}

struct Peak {
  int32_t x, y;
};

// The centres of the two strongest vote windows of k x k cells, the second far enough from the
// first; (-lc, -lc) where none is found.
void FindPeaks(const uint32_t* table, int32_t mw, int32_t mh, int32_t k, int32_t lc,
               Peak peaks[2]) {
  peaks[0] = peaks[1] = {-lc, -lc};
  const auto windowSum = [&](int32_t i, int32_t j) {
    const auto at = [&](int32_t x, int32_t y) { return table[y * mw + x]; };
    return at(i + k, j + k) - at(i, j + k) - at(i + k, j) + at(i, j);
  };
  const int32_t half = (k + 1) / 2;
  uint32_t best = 0;
  for (int32_t j = 0; j < mh - k; ++j) {
    for (int32_t i = 0; i < mw - k; ++i) {
      const uint32_t sum = windowSum(i, j);
      if (sum > best) {
        best = sum;
        peaks[0] = {i + half, j + half};
      }
    }
  }
  if (best == 0) return;
  const int32_t r2 = RoundShiftUp<10>(kPeakDistanceQ10 * lc);
  best = 0;
  for (int32_t j = 0; j < mh - k; ++j) {
    for (int32_t i = 0; i < mw - k; ++i) {
      const uint32_t sum = windowSum(i, j);
      const Peak centre = {i + half, j + half};
      if (sum > best && Square(centre.x - peaks[0].x) + Square(centre.y - peaks[0].y) > r2 * r2) {
        best = sum;
        peaks[1] = centre;
      }
    }
  }
}

// The mean box of the candidates whose window holds the peak, of the size of the strongest.
Rect EyeBoxAt(const EyeCandidates& candidates, Peak peak, int32_t g) {
  const int32_t px = RoundShiftUp<10>(peak.x * g);
  const int32_t py = RoundShiftUp<10>(peak.y * g);
  int32_t n = 0;
  int64_t sx = 0;
  int64_t sy = 0;
  int32_t z = 0;
  int32_t strongest = INT32_MIN;
  for (const EyeCandidate& c : candidates) {
    if (px < c.x || px > c.x + c.size || py < c.y || py > c.y + c.size) continue;
    ++n;
    sx += 2 * c.x + c.size;
    sy += 2 * c.y + c.size;
    if (c.score > strongest) {
      strongest = c.score;
      z = c.size;
    }
  }
  if (n == 0) return {};
  return {std::max(0, int32_t((sx / n - z) / 2)), std::max(0, int32_t((sy / n - z) / 2)), z, z};
}

// Votes of the candidates on a map of at most 42 cells a side, then the two eye boxes.
Status VoteEyes(Heap& heap, const EyeCandidates& candidates, int32_t pw, int32_t ph, Rect eyes[2]) {
  const int32_t l = std::max(pw, ph);
  const int32_t lc = std::min(l, kMaxVoteSide);
  const int32_t f = (lc * 1024) / l;
  const int32_t mw = RoundShiftUp<10>(pw * f);
  const int32_t mh = RoundShiftUp<10>(ph * f);
  const auto votes = HeapArray<uint32_t>::Zeroed(heap, int64_t{mw} * mh);
  const auto table = HeapArray<uint32_t>::Allocate(heap, int64_t{mw} * mh);
  if (!votes || !table) return Status::kOutOfMemory;

  const int32_t k = std::max((std::max(mw, mh) + 4) >> 3, 3);
  for (const EyeCandidate& c : candidates) {
    const int32_t q = std::min(c.size, k);
    const int32_t o = (RoundShiftUp<10>(c.size * f) - q) >> 1;
    int32_t mx = o + RoundShiftUp<10>(c.x * f);
    int32_t my = o + RoundShiftUp<10>(c.y * f);
    int32_t side = q;
    if (mx < 0 || my < 0 || mx + q > mw || my + q > mh) {
      mx = std::min(std::max(mx, 0), mw - 1);
      my = std::min(std::max(my, 0), mh - 1);
      side = std::min(std::min(mx + q, mw) - mx, std::min(my + q, mh) - my);
    }
    for (int32_t y = my; y < my + side; ++y) {
      for (int32_t x = mx; x < mx + side; ++x) votes[y * mw + x] += uint32_t(c.score);
    }
  }
  for (int32_t y = 0; y < mh; ++y) {
    uint32_t row = 0;
    for (int32_t x = 0; x < mw; ++x) {
      row += votes[y * mw + x];
      table[y * mw + x] = row + (y > 0 ? table[(y - 1) * mw + x] : 0);
    }
  }
  Peak peaks[2];
  FindPeaks(table.data(), mw, mh, k, lc, peaks);
  const int32_t g = (l * 1024) / lc;
  eyes[1] = EyeBoxAt(candidates, peaks[0], g);
  eyes[0] = EyeBoxAt(candidates, peaks[1], g);

  const int32_t middle = pw >> 1;
  const auto centre = [](const Rect& box) { return box.x + (box.width >> 1); };
  const bool first = eyes[0].width != 0;
  const bool second = eyes[1].width != 0;
  if (first && second) {
    if (centre(eyes[1]) < centre(eyes[0])) std::swap(eyes[0], eyes[1]);
  } else if (first || second) {
    const Rect found = first ? eyes[0] : eyes[1];
    eyes[0] = eyes[1] = Rect{};
    eyes[centre(found) < middle ? 0 : 1] = found;
  }
  return Status::kOk;
}

// The upright patch of a face box that the eyes are looked for on.
struct EyePatch {
  int32_t angle;         // Of the face, degrees.
  int32_t cosine, sine;  // Of the angle, Q16.
  int32_t scale;         // Patch pixels per box pixel, Q10.
  uint32_t step;         // Box pixels per patch pixel, Q10.
  int32_t width, height;
  int32_t top;      // Of the band in the frame.
  int32_t eyeSize;  // In patch pixels.
};

// The eye band of the box, at its own size or narrowed to 51 pixels, turned upright.
// A frame under the first two tone curves keeps a large box at its own size.
EyePatch PlanEyePatch(uint32_t toneCurve, const FaceRecord& face, const Rect& box) {
  const int32_t w = box.width;
  const int32_t h = box.height;
  const int32_t a = face.detectionAngle;
  const int32_t b = face.face.angle;
  const int32_t difference = std::abs(a - b);
  EyePatch patch = {};
  patch.angle = difference >= 16 && difference <= 19 ? b : a;
  patch.cosine = CosineDegrees(patch.angle);
  patch.sine = SineDegrees(patch.angle);
  patch.scale = kOneQ10;
  patch.step = kOneQ10;
  patch.eyeSize = RoundShiftUp<10>(kEyeSizeQ10 * w);
  if (!(w >= kNormalisedWidth &&
        (int64_t{w} * h <= kLargestUnscaledArea || toneCurve == 1 || toneCurve == 2))) {
    patch.scale = kNormalisedWidth * kOneQ10 / w;
    patch.step = uint32_t(w) * 1024 / kNormalisedWidth;
    patch.eyeSize = kNormalisedEyeSize;
  }
  patch.width = RoundShiftUp<10>(w * patch.scale);
  patch.height = RoundShiftUp<10>(RoundShiftUp<10>(kEyeBandQ10 * h) * patch.scale);
  patch.top = box.y + BandTop(h);
  return patch;
}

// Takes an eye box of the patch back into the width x height frame, turned about the face box's
// centre; nothing when it falls outside.
Rect ToFrame(Rect eye, const Rect& box, const EyePatch& patch, int32_t width, int32_t height) {
  if (eye.width == 0) return {};
  const int32_t s = patch.scale;
  const int32_t c = patch.cosine;
  const int32_t sn = patch.sine;
  if (s != 1024) {
    eye.x = eye.x * 1024 / s;
    eye.y = eye.y * 1024 / s;
    eye.width = int32_t(uint32_t(eye.width) * 1024 / uint32_t(s));
    eye.height = int32_t(uint32_t(eye.height) * 1024 / uint32_t(s));
  }
  const int32_t w = box.width;
  const int32_t h = box.height;
  const int32_t off = BandTop(h);
  const int64_t u = eye.x + (eye.width >> 1) - (w >> 1);
  const int64_t v = off + eye.y + (eye.height >> 1) - (h >> 1);
  const int32_t x = (w >> 1) + int32_t((c * u - sn * v + 32768) >> 16);
  const int32_t y = (h >> 1) + int32_t((c * v + sn * u + 32768) >> 16);
  const Rect frame = {box.x - (eye.width >> 1) + x, box.y - (eye.height >> 1) + y, eye.width,
                      eye.height};
  if (frame.y < 0 || frame.y + frame.height > height || frame.x < 0 ||
      frame.x + frame.width > width || frame.width == 0 || frame.height == 0) {
    return {};
  }
  return frame;
}

// The candidates of the window sizes about the expected eye, and their vote. A vote without every
// candidate could pick other eyes, so a lost one fails the search.
Status SearchPatch(FaceDetectorObject& detector, const FaceRecord& face, const EyePatch& patch,
                   Rect eyes[2]) {
  const int32_t pw = patch.width;
  const int32_t ph = patch.height;
  const EyeSearch search = {.x0 = 1,
                            .y0 = 1,
                            .x1 = pw - 1,
                            .y1 = ph - 1,
                            .nose = {pw >> 1, RoundShiftUp<10>(kNoseDepthQ10 * pw),
                                     RoundShiftUp<10>(kNoseRadiusQ10 * pw)},
                            .quick = face.quickSearch != 0,
                            .earlyExit = IsVideo(detector) ? kVideoEarlyExitTotal : kEarlyExitTotal,
                            .coarse = IsVideo(detector)};
  detector.acceptanceThreshold = kEyeAcceptance;
  const int32_t eyeSize = patch.eyeSize;
  const int32_t e0 = RoundShiftUp<10>(kLargerEyeQ10 * eyeSize);
  const int32_t e2 = RoundShiftUp<10>(kSmallerEyeQ10 * eyeSize);
  const int32_t e3 = RoundShiftUp<10>(kSmallerEyeQ10 * e2);
  Status voted = Status::kOk;
  EyeCandidates candidates(*detector.heap);
  const auto searchSize = [&](int32_t size) {
    if (SearchSize(detector.window, detector.frame.squaredSumShift, search, size, candidates) ==
        Status::kOutOfMemory) {
      voted = Status::kOutOfMemory;
    }
  };
  for (const int32_t size : {e0, eyeSize, e2}) searchSize(size);
  if (!IsVideo(detector)) searchSize(e3);
  if (voted != Status::kOk) return voted;
  return VoteEyes(*detector.heap, candidates, pw, ph, eyes);
}

// Looks for the two eyes inside the face box; writes the face's eye boxes.
Status SearchEyes(FaceDetectorObject& detector, FaceRecord& face, const Rect& box) {
  const BorrowedWindow saved = BorrowedWindow::Save(detector);
  face.face.eyes[0] = face.face.eyes[1] = Rect{};
  const int32_t w = box.width;
  const int32_t eyeSize = RoundShiftUp<10>(kEyeSizeQ10 * w);
  if ((eyeSize < kEyeBaseWindow || w < kNormalisedWidth) &&
      uint32_t(w) < detector.effective.minFace) {
    std::fill_n(face.face.quality + 1, 3, kTooSmall);
    return Status::kFailed;
  }
  const EyePatch plan = PlanEyePatch(detector.frame.statistics->toneCurve, face, box);
  Patch patch;
  MIREL_TRY(AllocatePatch(*detector.heap, uint32_t(plan.width + (plan.width & 1)),
                          uint32_t(plan.height + (plan.height & 1)), patch));
  ResampleRotatedPatch(*detector.frame.scan.working, patch.image, plan.angle, box.x, plan.top,
                       box.x + (w >> 1), box.y + (box.height >> 1), plan.step);
  detector.window.angle = 0;
  detector.window.view = kFrontalView;
  UsePatch(detector, patch, {0, 0, int32_t(patch.image.width), int32_t(patch.image.height)});

  Rect eyes[2] = {};
  const Status voted = SearchPatch(detector, face, plan, eyes);
  if (voted == Status::kOk) {
    for (int i = 0; i < 2; ++i) {
      face.face.eyes[i] = ToFrame(eyes[i], box, plan, detector.frameWidth, detector.frameHeight);
    }
  }
  // The search keeps its view, angle bin and normaliser shifts.
  const WindowState searched = detector.window;
  saved.Restore(detector);
  detector.window.view = kFrontalView;
  detector.window.angleBin = 0;
  detector.window.firstShift = searched.firstShift;
  detector.window.secondShift = searched.secondShift;
  return voted;
}

// A tracked face is searched in its output box while that stays near its working box.
const Rect& SearchBox(bool video, const FaceRecord& face) {
  const Rect& out = face.track.outputBox;
  const Rect& work = face.workingBox;
  const int32_t dx = (kTrackedEdgeQ10 * work.width) >> 10;
  const int32_t dy = (kTrackedEdgeQ10 * work.height) >> 10;
  const bool near = std::abs(out.x - work.x) < dx && std::abs(Right(out) - Right(work)) < dx &&
                    std::abs(out.y - work.y) < dy && std::abs(Bottom(out) - Bottom(work)) < dy;
  return video && near ? out : work;
}

bool IsEligible(const DetectorSettings& settings, const FaceRecord& face) {
  if (face.internalView == 90 || face.internalView == -90) return false;
  const auto width = uint32_t(face.workingBox.width);
  if (width < settings.eyeSearchMinFace ||
      (settings.eyeSearchMaxFace != 0 && width > settings.eyeSearchMaxFace)) {
    return false;
  }
  if (face.trackingState != kSeen) {
    if (face.trackingState > kEyesHeldFrames || face.referenceArea == 0) return false;
    const int64_t area = int64_t{face.workingBox.width} * face.workingBox.height;
    if (std::llabs(face.referenceArea - area) * 100 / face.referenceArea > 20) return false;
  }
  return uint32_t(face.track.motion[0]) <= kTooFastQ10;
}

}  // namespace

Status LocateEyes(FaceDetectorObject& detector) {
  if (!OptionsOf(detector).eyes) return Status::kNotSupported;
  for (ListLink* link = detector.faces.next; link != &detector.faces; link = link->next) {
    FaceRecord& face = *FaceOf(link);
    if (!IsEligible(detector.requested, face)) continue;
    // A face too small to search keeps no eyes; a search short of memory fails the detection,
    // which would otherwise report other eyes, or none, as found.
    if (SearchEyes(detector, face, SearchBox(IsVideo(detector), face)) == Status::kOutOfMemory) {
      return Status::kOutOfMemory;
    }
    for (int32_t& offset : face.trackingOffsets) offset = std::clamp(offset, -2, 2);
    SettleEyes(*detector.frame.scan.working, face);
    if (detector.progress.Report(PROGRESS_STEP, 1)) {
      return Status::kDetectionCancelled;
    }
  }
  return Status::kOk;
}

}  // namespace mirel::detector
