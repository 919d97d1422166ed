/*
 * Samples the working image on a coarse grid, reads brightness and colour levels from the
 * histograms, and derives from them how the frame is to be scanned. AnalyseFrameStatistics is the
 * entry: it runs Sample, then MeasureLevels, and then makes its choices in an order that matters,
 * since the colour flag and the sensitivity depend on the tone curve chosen before them. The
 * working image must be filled by then. The tone curves are tables computed at compile time, which
 * ToneCurveFor hands out by index.
 */
#include "detector/statistics.h"

#include <algorithm>
#include <cstring>

#include "base/fixed_point.h"
#include "base/heap.h"
#include "base/status.h"
#include "detector/detector.h"

namespace mirel::detector {
namespace {

// Applies to both directions: a 640 x 480 image gives 40 x 30 = 1200 samples.
constexpr int kSampleStep = 16;
constexpr uint32_t kDarkFrame = 20;
constexpr uint32_t kDimFrame = 40;
constexpr int32_t kDarkSensitivity = 70;

// ln(x) for x > 0, as 2 atanh((x - 1) / (x + 1)).
consteval double Log(double x) {
  int halvings = 0;
  // Brings x into 1 to 2, where t is at most 1/3 and the series converges fast: 8 is halved twice
  // to 2, giving ln 2 + 2 ln 2. An x of 0 would never leave the second loop.
  for (; x > 2; x /= 2) ++halvings;
  for (; x < 1; x *= 2) --halvings;
  const double t = (x - 1) / (x + 1);
  double term = t;
  double sum = 0;
  for (int n = 1; n < 200; n += 2) {
    sum += term / n;
    term *= t * t;
  }
  return 2 * sum + halvings * 0.69314718055994530942;
}

consteval double Exp(double x) {
  double term = 1;
  double sum = 1;
  for (int n = 1; n < 200; ++n) {
    term *= x / n;
    sum += term;
  }
  return sum;
}

// Above a tenth of a millionth, a floor of the table's real values does not flip.
consteval uint8_t Floor(double value) { return static_cast<uint8_t>(value + 1e-7); }

consteval std::array<uint8_t, 256> LogCurve() {
  std::array<uint8_t, 256> curve{};
  for (int x = 0; x < 256; ++x) curve[x] = Floor(45.9645 * Log(1.0 + x));
  // These entries lie one off the floored formula: at 45 it gives 175.98, floored to 175, while
  // the table holds 176.
  constexpr int kInputs[] = {45, 102, 151, 184, 224, 234};
  constexpr uint8_t kOutputs[] = {176, 212, 231, 240, 249, 251};
  for (int i = 0; i < 6; ++i) curve[kInputs[i]] = kOutputs[i];
  curve[255] = 254;
  return curve;
}

// 255 (x / 255)^power.
consteval std::array<uint8_t, 256> PowerCurve(double power) {
  std::array<uint8_t, 256> curve{};
  // Starts at 1 because Log cannot take 0; entry 0 stays 0. With power 0.5, an input of 64 gives
  // 127.7 and is stored as 127.
  for (int x = 1; x < 256; ++x) curve[x] = Floor(255 * Exp(power * Log(x / 255.0)));
  return curve;
}

// Rises like a square root from 0, and steeply again into 255: straight between these points.
consteval std::array<uint8_t, 256> SCurve() {
  constexpr int kPoints[][2] = {{0, 0},     {1, 15},    {2, 20},    {4, 27},    {16, 48},
                                {64, 83},   {128, 111}, {160, 127}, {192, 146}, {224, 173},
                                {240, 194}, {250, 215}, {253, 227}, {254, 234}, {255, 255}};
  std::array<uint8_t, 256> curve{};
  for (int i = 0; i + 1 < 15; ++i) {
    // Neighbouring segments both write the point they share, with the same value. Between (64, 83)
    // and (128, 111), 96 gives 83 + 28 * 32 / 64 = 97.
    const auto [x0, y0] = kPoints[i];
    const auto [x1, y1] = kPoints[i + 1];
    for (int x = x0; x <= x1; ++x)
      curve[x] = static_cast<uint8_t>(y0 + (y1 - y0) * (x - x0) / (x1 - x0));
  }
  return curve;
}

// One below the first bin at which the running sum reaches the target (and exceeds 0); 255 when
// it never does.
uint32_t Level(const uint32_t* histogram, int first, uint64_t target) {
  uint64_t sum = 0;
  for (int bin = first; bin < 256; ++bin) {
    sum += histogram[bin];
    // The second test matters when the target is 0, as the low one is with fewer than 103 samples:
    // the search must not stop at an empty bin.
    if (sum >= target && sum > 0) return bin == 0 ? 0 : bin - 1;
  }
  return 255;
}

uint32_t FlatnessShift(uint32_t high) {
  if (high > 70) return 14;
  if (high > 60) return 15;
  if (high > 50) return 16;
  if (high > 40) return 17;
  if (high > 30) return 18;
  return 19;
}

}  // namespace

constexpr std::array<std::array<uint8_t, 256>, 4> kToneCurves = {LogCurve(), PowerCurve(0.4),
                                                                 PowerCurve(0.5), SCurve()};

namespace {

// Histograms of a coarse sampling of the working image: luma always, U and V with colour.
struct Samples {
  HeapArray<uint32_t> luma;
  HeapArray<uint32_t> u;
  HeapArray<uint32_t> v;
  uint64_t chromaSum = 0;  // Of (u - 128)^2 + (v - 128)^2.
  uint64_t n = 0;
};

// kOutOfMemory when a histogram could not be allocated.
Status Sample(Heap& heap, const WorkingImage& image, bool colour, Samples& samples) {
  samples.luma = HeapArray<uint32_t>::Zeroed(heap, 256);
  if (!samples.luma) return Status::kOutOfMemory;
  if (colour) {
    samples.u = HeapArray<uint32_t>::Zeroed(heap, 256);
    samples.v = HeapArray<uint32_t>::Zeroed(heap, 256);
    if (!samples.u || !samples.v) return Status::kOutOfMemory;
  }
  for (uint32_t y = 0; y < image.height; y += kSampleStep) {
    const uint8_t* row = image.luma() + y * image.width;
    const uint8_t* pairs = image.chroma() + (y / 2) * image.width;
    for (uint32_t x = 0; x < image.width; x += kSampleStep, ++samples.n) {
      ++samples.luma[row[x]];
      if (!colour) continue;
      // U and V alternate in a chroma row that is as wide as a luma row, so the even column at or
      // below x holds U and the next one V.
      const uint8_t* pair = pairs + (x & ~1u);
      ++samples.u[pair[0]];
      ++samples.v[pair[1]];
      samples.chromaSum += Square(pair[0] - 128) + Square(pair[1] - 128);
    }
  }
  return Status::kOk;
}

// The 1 % and 99 % points of luma, U and V, the median brightness and the colourfulness.
void MeasureLevels(const Samples& samples, bool colour, FrameStatistics& stats) {
  const uint64_t n = samples.n;
  // With 1200 samples the low target is 11 and the high one 1188.
  stats.lumaLow = Level(samples.luma.data(), 0, (n * 10) >> 10);
  // Samples of luma 0 are left out of the median, so black bars do not pull the brightness down.
  stats.brightness = Level(samples.luma.data(), 1, (n - samples.luma[0]) >> 1);
  stats.lumaHigh = Level(samples.luma.data(), 0, (n * 507) >> 9);
  if (colour && n > 0) {
    stats.colourfulness = IntegerSqrt64(samples.chromaSum / n);
    stats.vLow = Level(samples.v.data(), 0, (n * 10) >> 10);
    stats.vHigh = Level(samples.v.data(), 0, (n * 507) >> 9);
    stats.uLow = Level(samples.u.data(), 0, (n * 10) >> 10);
    stats.uHigh = Level(samples.u.data(), 0, (n * 507) >> 9);
  }
}

}  // namespace

Status AnalyseFrameStatistics(FaceDetectorObject& detector) {
  FrameStatistics& stats = *detector.frame.statistics;
  const bool colour = OptionsOf(detector).colour;
  stats.lumaLow = stats.lumaHigh = 0;
  stats.vLow = stats.vHigh = stats.uLow = stats.uHigh = stats.colourfulness = 0;
  // A still image starts afresh. In video the gate level and the tone curve keep the values they
  // hold on entry, unless a test below changes them.
  if (!IsVideo(detector)) {
    SetGateLevel(stats, colour ? kGateFirst : kGateOff);
    stats.toneCurve = 0;
  }
  Samples samples;
  MIREL_TRY(Sample(*detector.heap, *detector.frame.scan.working, colour, samples));
  MeasureLevels(samples, colour, stats);

  // The high level comes from a target no smaller than the low one's, over the same histogram, so
  // these subtractions cannot wrap.
  const uint32_t rangeV = stats.vHigh - stats.vLow;
  const uint32_t rangeU = stats.uHigh - stats.uLow;
  const bool grey = colour && rangeV < 20 && rangeU < 20;
  if (colour) {
    if ((IsListEmpty(detector.faces) && grey) || (rangeV < 10 && rangeU < 10))
      stats.gateLevel = kGateOff;
  }
  detector.frame.colourParameter =
      stats.colourfulness == 0 ? 0 : std::min<uint32_t>(25, (53 * stats.colourfulness + 345) / 100);

  const uint32_t m = stats.brightness;
  if (m < kDarkFrame) {
    stats.toneCurve = 1;
    stats.gateLevel = kGateOff;
  } else if (m < kDimFrame) {
    stats.toneCurve = 2;
    stats.gateLevel = kGateOff;
  }

  // The threshold is a share of an area in Q16, from 0.5 to 0.7: a lumaHigh of 120 gives 60 and so
  // 39321. The second threshold is twice that, hence more than 65536 when level is above 50.
  const uint32_t level = std::clamp<uint32_t>(stats.lumaHigh / 2, 50, 70);
  stats.firstGateThreshold = level * 65536 / 100;
  stats.secondGateThreshold = 2 * stats.firstGateThreshold;
  SetGateLevel(stats, colour ? stats.gateLevel : kGateOff);
  stats.flatnessShift = FlatnessShift(stats.lumaHigh);

  // The requested sensitivity itself is not overwritten, so it applies again as soon as a frame
  // has no brightening curve.
  const bool brightened = stats.toneCurve >= 1 && stats.toneCurve <= 3;
  detector.window.sensitivity = brightened ? kDarkSensitivity : detector.requested.sensitivity;
  stats.colourFlag =
      colour && !(m < kDimFrame || grey || stats.toneCurve == 1 || stats.toneCurve == 2) ? 1 : 0;
  return Status::kOk;
}

}  // namespace mirel::detector
