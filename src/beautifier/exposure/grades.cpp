/*
 * Turns the corrections that would be applied into grades, without changing any pixels here.
 * Exposure is judged from curves built on both the whole and face copies, white balance on the
 * face copy alone. The operation must begin before its image is read, and both grades are written
 * only after each step has succeeded.
 */
#include "beautifier/exposure/grades.h"

#include <algorithm>
#include <cstdlib>

#include "beautifier/exposure/analysis_copies.h"
#include "beautifier/exposure/face_region.h"
#include "beautifier/operation.h"
#include "beautifier/operations.h"

namespace mirel {
namespace {

constexpr int kBestGrade = 5;

}  // namespace

uint8_t ExposureGrade(const ExposureCurves& curves) {
  int distance = 0;
  for (int i = 0; i < 256; ++i) {
    distance += (std::abs(curves.whole[i] - i) + 3 * std::abs(curves.face[i] - i)) >> 2;
  }
  // Whole steps of 900: a distance of 899 still gives 0, and 4500 or more gives 5.
  const int toneGrade = std::min(kBestGrade, kBestGrade * distance / 4500);
  const int black = (curves.wholeBlack + 3 * curves.faceBlack) >> 2;
  // The whole image's white level counts as 255; only the face's is measured.
  const int white = (255 + 3 * curves.faceWhite) >> 2;
  const int range = std::max(0, ((255 - black + white) >> 1) - 220);  // 0..35
  // Tone weighs twice as much as range. Range 35 with toneGrade 0 gives (5 + 10) / 3 + 1 = 6,
  // hence the clamp.
  const int grade = (kBestGrade * range / 35 + 2 * (kBestGrade - toneGrade)) / 3 + 1;
  return static_cast<uint8_t>(std::clamp(grade, 1, kBestGrade));
}

uint8_t WhiteBalanceGrade(const ChannelGains& gains) {
  constexpr int kFirst = 50;
  constexpr int kEnd = 220;
  constexpr int kLevels = kEnd - kFirst;
  // A gain far from unity at many levels passes 32 bits.
  int64_t meanDeviation = 0;
  for (const GainCurve& curve : gains) {
    int64_t deviation = 0;
    for (int level = kFirst; level < kEnd; ++level) {
      deviation += std::abs(int64_t{curve[level]} - kOneQ10);
    }
    meanDeviation += deviation / kLevels;
  }
  // Each 16 of mean Q10 deviation costs a step, but the first is free: 31 still grades 5, 48
  // grades 3 and 80 grades 1. The minimum is taken in 64 bits, before the cast could cut off a
  // huge value.
  const int shortfall =
      static_cast<int>(std::min<int64_t>(kBestGrade, meanDeviation / 3 * kBestGrade / 80));
  return static_cast<uint8_t>(std::clamp(kBestGrade + 1 - shortfall, 1, kBestGrade));
}

Status BeautifierComputeExposureAndWBGrades(Beautifier& beautifier, EngineImage* image,
                                            const BeautifierFace* faces, int32_t count,
                                            uint8_t* exposureGrade, uint8_t* whiteBalanceGrade) {
  if (!IsImageValid(image) || faces == nullptr || count < 1 || exposureGrade == nullptr ||
      whiteBalanceGrade == nullptr) {
    return Status::kBadArgument;
  }
  Operation operation(beautifier, kRanComputeGrades);
  const std::span<const BeautifierFace> faceSpan(faces, count);
  MIREL_TRY(operation.Begin(*image, faceSpan));
  // The middle half of the face.
  const std::optional<Rect> region = MeasuredRegion(faceSpan, 2, beautifier.image.format);
  if (!region) return Status::kNotApplicable;

  AnalysisCopies copies(*beautifier.heap);
  MIREL_TRY(copies.Make(beautifier.image, *region));
  ExposureCurves curves;
  MIREL_TRY(BuildExposureCurves(copies.whole, copies.face, curves));
  *exposureGrade = ExposureGrade(curves);
  *whiteBalanceGrade = WhiteBalanceGrade(AnalyzeWhiteBalance(PlaneOf(copies.face, 0)));
  return Status::kOk;
}

}  // namespace mirel
