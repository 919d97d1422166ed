/*
 * Turns the settings and the colour of one face into a lookup table for each of Y, U and V.
 * BuildToningLuts picks fixed curves by type, and Follow blends them with the identity by a Q12
 * gain made from the level: 255 gives 4080, just under the whole curve. ShareOf may first scale
 * that gain by type or by face. Foundation toning takes another path, which leaves luma alone and
 * has BuildToneShiftLut pull chroma toward a target within limits set for each value.
 */
#include "effects/skin/toning_tables.h"

#include <algorithm>
#include <array>

#include "effects/colour_blend.h"
#include "effects/tone_curves.h"

namespace mirel {
namespace {

constexpr int kOneQ12 = 1 << 12;

constexpr ToneLut kToningCurveY1 =
    SmoothCurve({0, 25, 58, 85, 111, 133, 152, 168, 181, 194, 206, 216, 226, 235, 243, 249, 255});
// The U and V toning curves keep 128 at 128, so grey stays grey at whatever gain. This one pulls
// both sides inward, 64 to 77 and 192 to 179, which pales the colour; those of types 3 and 4 push
// outward.
constexpr ToneLut kToningCurveU1 =
    SmoothCurve({0, 20, 40, 59, 77, 94, 108, 120, 128, 136, 148, 162, 179, 197, 216, 236, 255});
constexpr ToneLut kToningCurveV1 =
    SmoothCurve({0, 19, 39, 58, 75, 92, 107, 119, 128, 137, 149, 164, 181, 198, 217, 237, 255});
constexpr ToneLut kToningCurveY2 =
    SmoothCurve({0, 21, 39, 57, 73, 90, 106, 122, 137, 152, 168, 183, 198, 212, 227, 241, 255});
constexpr ToneLut kToningCurveY3 =
    SmoothCurve({0, 15, 30, 46, 61, 77, 92, 108, 123, 139, 155, 171, 187, 204, 221, 238, 255});
constexpr ToneLut kToningCurveU3 =
    SmoothCurve({0, 15, 30, 43, 56, 70, 85, 103, 128, 153, 171, 186, 200, 213, 226, 241, 255},
                {{125, 121}, {126, 123}, {127, 125}, {129, 131}, {130, 133}});
constexpr ToneLut kToningCurveV3 =
    SmoothCurve({0, 15, 30, 42, 54, 68, 83, 100, 128, 156, 173, 188, 202, 214, 226, 241, 255});
constexpr ToneLut kToningCurveY4 =
    SmoothCurve({0, 8, 16, 25, 34, 43, 53, 64, 76, 88, 102, 118, 137, 160, 188, 221, 255});
constexpr ToneLut kToningCurveU4 =
    SmoothCurve({0, 14, 29, 45, 60, 76, 92, 109, 128, 147, 164, 180, 196, 211, 227, 242, 255});

// In tenths, by the face's mean luma in tens. Dark faces take less of either curve.
using LumaStrengths = std::array<uint8_t, 26>;
// Indexed by mean luma / 10, so 0..255 reads entries 0..25. A mean of 128 reads entry 12 and gives
// the full ten tenths; bright faces ease off too, 200 giving eight.
constexpr LumaStrengths kToningLumaStrength1 = {6,  6,  6,  6, 6, 6, 6, 6, 7, 8, 9, 10, 10,
                                                10, 10, 10, 9, 8, 8, 8, 8, 7, 7, 7, 6,  6};
constexpr LumaStrengths kToningLumaStrength4 = {6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  7,  8,  9,
                                                10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};

// How far a foundation may take chroma down and up. Greys move least.
constexpr int kMaxToneShift = 42;
constexpr int kFullShiftStrength = 3200;
// The extra entries narrow the range at grey: 128 may fall by 17 to 111, but 124 by 28 to 96. The
// curve therefore dips after 129 and is not monotone.
constexpr ToneLut kToneShiftLowerCurve =
    SmoothCurve({0, 6, 14, 22, 31, 41, 54, 72, 111, 104, 118, 137, 159, 182, 206, 230, 254},
                {{124, 96}, {125, 99}, {126, 104}, {127, 110}, {129, 112}, {130, 108}, {131, 105}});
constexpr ToneLut kToneShiftUpperCurve = SmoothCurve(
    {0, 26, 50, 74, 97, 119, 138, 152, 156, 184, 202, 215, 225, 234, 242, 250, 255}, {{116, 154}});

// value + (curve[value] - value) * gain, for a Q12 gain that may exceed 1 a little.
ToneLut Follow(const ToneLut& curve, int gain) {
  ToneLut lut;
  for (int value = 0; value < 256; ++value) {
    // The shift rounds toward minus infinity, so a curve one below its value lowers it by 1 even
    // at gain 16. At gain 2048, kToningCurveY4 takes 128 half of the way to 76, to 102.
    lut[value] = ClampToByte(value + ((curve[value] - value) * gain >> 12));
  }
  return lut;
}

// gain * numerator / denominator, the ratio being cut to Q12 first.
constexpr int ShareOf(int gain, int numerator, int denominator) {
  return numerator * kOneQ12 / denominator * gain >> 12;
}

YuvLuts TanLuts(int gain, const FaceColourModel& face) {
  const ToneLut luma =
      Follow(kToningCurveY4, ShareOf(gain, kToningLumaStrength4[face.mean.y / 10], 10));
  // The falling share below would reach 0 at a distance of 680 and then turn negative, reversing
  // the curve. Larger distances leave here before that, with U unchanged.
  if (face.chromaDistance() > 600) return {luma, kIdentityLut, Follow(kToningCurveU4, gain)};

  const int saturation = std::max(face.chromaDistance(), 200);
  // 1200 at a distance of 200, 700 at 400 and 200 at 600. The curves serve either channel here, so
  // an edit to kToningCurveV3 changes U as well, and warm toning too.
  const int perMille = 1700 - 5 * saturation / 2;
  return {luma,
          saturation < 400 ? Follow(kToningCurveV3, ShareOf(gain, 9 * perMille / 10, 1000))
                           : Follow(kToningCurveU4, ShareOf(gain, 66, 100)),
          Follow(kToningCurveV3, ShareOf(gain, perMille, 1000))};
}

YuvLuts FoundationLuts(const FeatureSettings& settings) {
  const int gain = 2728 * settings.skinToningLevel >> 8;  // Up to two thirds.
  const int strength = ChromaDistance(settings.foundationU, settings.foundationV);
  return {kIdentityLut, BuildToneShiftLut(gain, settings.foundationU, strength),
          BuildToneShiftLut(gain, settings.foundationV, strength)};
}

}  // namespace

YuvLuts BuildToningLuts(const FeatureSettings& settings, const FaceColourModel& face) {
  const int gain = 16 * settings.skinToningLevel;
  switch (settings.skinToningType) {
    case kWhitenToning: {
      // Level 0 still gives a gain of 480, about 12 per cent, and from level 225 up the cap holds
      // it at 4080.
      const int raised = 16 * std::min(settings.skinToningLevel + 30, 255);
      return {Follow(kToningCurveY1, ShareOf(raised, kToningLumaStrength1[face.mean.y / 10], 10)),
              Follow(kToningCurveU1, raised), Follow(kToningCurveV1, raised)};
    }
    case kLightenToning:
      // Chroma may overshoot its curve: at level 255 the gain is 4915 * 4080 >> 12 = 4895, so a U
      // of 64 goes to 79 where the curve says 77.
      return {Follow(kToningCurveY2, gain), Follow(kToningCurveU1, ShareOf(gain, 6, 5)),
              Follow(kToningCurveV1, ShareOf(gain, 6, 5))};
    case kWarmToning:
      return {Follow(kToningCurveY3, gain), Follow(kToningCurveU3, gain),
              Follow(kToningCurveV3, gain)};
    case kTanToning: return TanLuts(gain, face);
    case kFoundationToning: return FoundationLuts(settings);
    default: return {};
  }
}

ToneLut BuildToneShiftLut(int gain, uint8_t target, int strength) {
  const int reach = std::min(strength, kFullShiftStrength);
  ToneLut lut = BuildBlendLut(gain, target);
  for (int value = 0; value < 256; ++value) {
    const auto toward = [&](int limit) {
      // At strength 1600 the limits 111 and 156 of value 128 shrink to 119 and 142. A negative
      // strength would swap the two, and std::clamp needs them in order.
      return (limit * reach + value * (kFullShiftStrength - reach)) / kFullShiftStrength;
    };
    // Clamping against value itself puts it between the two limits, whatever the curves say, and
    // keeps both limits within 0..255.
    const int lowest = std::clamp<int>(kToneShiftLowerCurve[value], value - kMaxToneShift, value);
    const int highest = std::clamp<int>(kToneShiftUpperCurve[value], value, value + kMaxToneShift);
    lut[value] = static_cast<uint8_t>(std::clamp<int>(lut[value], toward(lowest), toward(highest)));
  }
  return lut;
}

}  // namespace mirel
