/*
 * Makes training patches from labelled photographs by imitating the ways a face can reach the
 * classifier. Each copy is warped to a random size and tilt, perhaps mirrored and relit, and then
 * goes through the engine's own eye refinement and patch cutting, starting from eyes that are
 * deliberately off. Copies for which either step fails are left out. Faces are handled in
 * parallel, yet the result depends only on the input and the seed.
 */
#include "tools/classifier/samples.h"

#include <cmath>

#include "classifier/eye_refinement.h"
#include "image/image.h"
#include "support/frame.h"
#include "support/random.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Picture;
using support::Random;
using support::Vec2;

// The engine's copy shows faces from 40 pixels up. Beyond 200 their patches no longer change, and
// a small photograph that is enlarged much does not look like a large one.
support::Similarity ChoosePlacement(const LabelledFace& face, Random& random) {
  // A face of side 300 is drawn between 80 and 200, and one of side 60 between 42 and 102.
  const double side = random.LogUniform(std::max(42.0, std::min(0.5 * face.side, 80.0)),
                                        std::min(1.7 * face.side, 200.0));
  const double roll = random.Noise(8);
  // A tilted face needs more room: side 100 at a roll of 10 gives 90, so a canvas of about 180.
  const double halfCanvas = std::ceil(side * (0.8 + std::abs(roll) / 100));
  return {face.centre, Vec2{halfCanvas, halfCanvas} + random.Offset(0.5), side / face.side,
          roll - face.roll};
}

// In part the two eyes are off together, as the face's box is. Some faces are much rougher.
classifier::EyePair RoughEyes(const LabelledFace& face, Random& random) {
  const double deviation = face.EyeDistance() * random.LogUniform(0.02, 0.06);
  const Vec2 common = random.Offset(deviation / 2);
  return {Round(face.leftEye + common + random.Offset(deviation)),
          Round(face.rightEye + common + random.Offset(deviation))};
}

// A negative amount blurs.
void Sharpen(GrayView image, int reach, double amount) {
  // The copy is needed because the image is overwritten while neighbours are still being read.
  // With a pixel of 100 among 90s, an amount of 1 gives 110 and -0.5 gives 95.
  const auto source = GrayImage::CopyOf(DefaultHeap(), image);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double around = (source.clamped(x - reach, y) + source.clamped(x + reach, y) +
                             source.clamped(x, y - reach) + source.clamped(x, y + reach)) /
                            4.0;
      const int pixel = source.at(x, y);
      image.at(x, y) = ClampToByte(static_cast<int>(pixel + amount * (pixel - around) + 0.5));
    }
  }
}

void Relight(GrayView image, Random& random) {
  const double gamma = random.LogUniform(0.7, 1.4);
  const double gain = random.LogUniform(0.65, 1.2);
  // Over half the width, a slope of this size changes the light by about an eighth.
  const Vec2 slope = random.Offset(0.25 / image.width);
  const double noise = random.Chance(0.5) ? random.Uniform(0, 2.5) : 0;
  std::array<double, 256> curve;
  for (int level = 0; level < 256; ++level) curve[level] = 255 * std::pow(level / 255.0, gamma);

  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double light = 1 + slope.x * (x - image.width / 2) + slope.y * (y - image.height / 2);
      const double level = curve[image.at(x, y)] * gain * light + random.Noise(noise);
      image.at(x, y) = ClampToByte(static_cast<int>(level + 0.5));
    }
  }
}

// Sharpening on average makes up for the blur of the warp.
void VaryPhotograph(GrayView image, double faceSide, Random& random) {
  Sharpen(image, std::max(1, static_cast<int>(faceSide / 64 + 0.5)), random.Uniform(-0.5, 1));
  Relight(image, random);
}

// The eyes trade names because left and right follow the picture. In a width of 180, x 60 becomes
// 119. The face's centre and roll are not updated, so code after this must not rely on them.
void Mirror(GrayView image, LabelledFace& face) {
  for (int y = 0; y < image.height; ++y) std::ranges::reverse(image.span(y));
  std::swap(face.leftEye, face.rightEye);
  for (Vec2* eye : {&face.leftEye, &face.rightEye}) eye->x = image.width - 1 - eye->x;
}

std::optional<Sample> MakeSample(const Picture& photograph, const LabelledFace& labelled,
                                 Variation variation, Random& random) {
  const support::Similarity map = ChoosePlacement(labelled, random);
  const int canvas = 2 * static_cast<int>(map.to.x);
  support::Frame frame(Warp(photograph, map, canvas, canvas), FORMAT_GRAY8);
  // A view into the frame, so the steps below change the frame's own pixels.
  const GrayView image = PlaneOf(*frame.image(), 0);
  LabelledFace face = labelled.Transformed(map);
  if (random.Chance(0.5)) Mirror(image, face);
  if (variation == Variation::kEverything) VaryPhotograph(image, face.side, random);

  const int boxWidth = static_cast<int>(face.side * random.LogUniform(0.88, 1.14));
  const auto eyes = classifier::RefineEyes(image, boxWidth, RoughEyes(face, random));
  Sample sample = {.labels = Labels::Of(face)};
  // The eyes are tested first, since the patch can only be cut from eyes that were found.
  if (!eyes || CutFacePatch(DefaultHeap(), image, *eyes, sample.patch) != Status::kOk) return {};
  return sample;
}

}  // namespace

std::vector<Sample> MakeSamples(std::span<const LabelledFace> faces, int copies,
                                Variation variation, uint32_t seed) {
  std::vector<std::vector<Sample>> byFace(faces.size());
#pragma omp parallel for schedule(dynamic, 16)
  for (size_t i = 0; i < faces.size(); ++i) {
    // Each face has its own random sequence, and its samples are gathered by index, so thread
    // scheduling changes neither values nor order. Seniors get twice the copies: 6 where others
    // get 3.
    Random random(seed, i);
    const Picture photograph = support::LoadPhotograph(faces[i].file);
    const int count = Labels::Of(faces[i]).age == AgeGroup::kSenior ? 2 * copies : copies;
    for (int copy = 0; copy < count; ++copy) {
      if (auto sample = MakeSample(photograph, faces[i], variation, random)) {
        byFace[i].push_back(*sample);
      }
    }
  }
  std::vector<Sample> samples;
  for (const auto& ofFace : byFace) samples.insert(samples.end(), ofFace.begin(), ofFace.end());
  return samples;
}

}  // namespace mirel::tools
