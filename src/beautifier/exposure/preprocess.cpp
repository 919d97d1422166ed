// Exposure and white-balance correction: measured on small copies of the largest face and of the
// whole image, then applied to every pixel in bands on worker threads.
#include <algorithm>

#include "base/workers.h"
#include "beautifier/exposure/analysis_copies.h"
#include "beautifier/exposure/band_correction.h"
#include "beautifier/exposure/face_mask.h"
#include "beautifier/exposure/face_region.h"
#include "beautifier/exposure/tone_curves.h"
#include "beautifier/exposure/white_balance.h"
#include "beautifier/operation.h"
#include "beautifier/operations.h"

namespace mirel {
namespace {

constexpr int kMaxStrength = 255;

// Strengths in 0..255; white balance works at half of its own.
struct Strengths {
  int exposure;
  int whiteBalance;

  explicit Strengths(const PreprocessParams& params)
      : exposure(std::clamp(params.exposureStrength, 0, kMaxStrength)),
        whiteBalance(std::clamp(params.whiteBalanceStrength, 0, kMaxStrength)) {}

  int halfWhiteBalance() const { return whiteBalance >> 1; }
};

struct ToneTables {
  ToneLut whole = kIdentityLut;
  ToneLut face = kIdentityLut;
};

// The two tone tables, each stretched between its black and white levels.
Status MeasureExposure(const AnalysisCopies& copies, ToneTables& tables) {
  ExposureCurves curves;
  MIREL_TRY(BuildExposureCurves(copies.whole, copies.face, curves));
  tables.whole = StretchBetween(curves.whole, curves.wholeBlack, 255);
  tables.face = StretchBetween(curves.face, curves.faceBlack, curves.faceWhite);
  return Status::kOk;
}

// v' = (strength table[v] + (255 - strength) v) / 255 for every byte.
void ExposeCopy(const EngineImage& copy, const ToneLut& table, int strength) {
  const GrayView plane = PlaneOf(copy, 0);
  for (int y = 0; y < plane.height; ++y) {
    for (uint8_t& value : plane.span(y)) {
      value = static_cast<uint8_t>((strength * table[value] + (kMaxStrength - strength) * value) /
                                   kMaxStrength);
    }
  }
}

// Measures the image and then corrects it. The image is the caller's whole image, as the operation
// shows it.
Status Correct(Beautifier& beautifier, const EngineImage& image, const BeautifierFace& firstFace,
               const Rect& region, Strengths strengths) {
  AnalysisCopies copies(*beautifier.heap);
  MIREL_TRY(copies.Make(image, region));
  ToneTables tones;
  if (strengths.exposure != 0) MIREL_TRY(MeasureExposure(copies, tones));
  ChannelGains gains = {kUnityGain, kUnityGain, kUnityGain};
  if (strengths.halfWhiteBalance() != 0) {
    // The face's colour as it will be once exposed.
    if (strengths.exposure != 0) ExposeCopy(copies.face, tones.face, strengths.exposure);
    gains = AnalyzeWhiteBalance(PlaneOf(copies.face, 0));
  }
  copies.Release();

  const int shift = FaceMaskShift(SizeOf(image));
  GrayImage mask;
  MIREL_TRY(BuildFaceMask(*beautifier.heap, image, firstFace.rect, shift, mask));
  const auto tables =
      New<CorrectionTables>(*beautifier.heap, tones.whole, tones.face, strengths.exposure, gains);
  if (!tables) return Status::kOutOfMemory;
  const Correction correction = {.image = image,
                                 .tables = tables.get(),
                                 .mask = mask,
                                 .maskShift = shift,
                                 .whiteBalance = strengths.halfWhiteBalance() * 180 / 255};
  const BandPlan plan(image.height, shift, ChromaShiftY(image.format) != 0);
  return RunJobs(std::min(kMaxWorkers, plan.count()), plan.count(), [&](int index) {
    const RowBand band = plan.band(index);
    CorrectBand(correction, band.first, band.end);
  });
}

}  // namespace

Status BeautifierPreprocess(Beautifier& beautifier, EngineImage* image, const BeautifierFace* faces,
                            int32_t count, const PreprocessParams* params) {
  if (!IsImageValid(image) || faces == nullptr || count < 1 || params == nullptr) {
    return Status::kBadArgument;
  }
  const Strengths strengths(*params);
  if (strengths.exposure == 0 && strengths.whiteBalance == 0) return Status::kNotApplicable;

  Operation operation(beautifier, kRanPreprocess);
  const std::span<const BeautifierFace> faceSpan(faces, count);
  MIREL_TRY(operation.Begin(*image, faceSpan));
  // The operation's image leaves out a last column or row without chroma of its own; the
  // correction does not.
  EngineImage whole = beautifier.image;
  whole.width = image->width;
  whole.height = image->height;
  const std::optional<Rect> region = MeasuredRegion(faceSpan, 4, whole.format);
  if (!region) return Status::kNotApplicable;
  return Correct(beautifier, whole, faces[0], *region, strengths);
}

}  // namespace mirel
