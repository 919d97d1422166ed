// Six eyeliners, and six sets each of upper and of lower lashes.
//
// The renderer does not filter, and an eye in a portrait is often a quarter as wide as the one in
// the template. So nothing here has an edge sharper than about a hundredth of the eye's width.
#include <cmath>
#include <random>

#include "tools/templates/artwork.h"
#include "tools/templates/model_eye.h"

namespace mirel::templates {
namespace {

constexpr Size kLineSize = {415, 310};
constexpr double kLinerFeather = 0.011;
constexpr double kLashFeather = 0.0085;

using Lid = Vec2 (*)(double share, double away);

// `shade` is the soft darkening that goes with the crisp `lines`.
Artwork Lines(const MaskLimits& limits, const Drawing& lines, const Drawing& shade) {
  constexpr double kLidFeather = 0.01;
  const auto place = [&](const Drawing& drawing, double fade) {
    return Confined(OnTemplate(drawing, kLidFeather, kLineMeshes[0], kLineSize), limits, fade);
  };
  return {kLineSize, limits, Layered({place(lines, 4), place(shade, 20)})};
}

// Along a lid from the outer corner to `until`, where it has thinned out.
Drawing Smudge(Lid lid, double until, double reach, double opacity) {
  return Airbrush({{lid(0, 0), reach, opacity},
                   {lid(until / 3, 0), reach, opacity},
                   {lid(until * 2 / 3, 0), reach, 0.7 * opacity},
                   {lid(until, 0), 0.7 * reach, 0.3 * opacity}});
}

// A line that stands on a lid from the outer corner to `until`, as thick as `heights` say.
Drawing LidLine(Lid lid, double until, std::vector<double> heights,
                double feather = kLinerFeather) {
  constexpr int kSteps = 40;
  Path path;
  for (int i = 0; i <= kSteps; ++i) path.push_back(lid(until * i / kSteps, 0));
  for (double& height : heights) height *= 2;  // Half of the stroke falls between the lids.
  return Stroke(path, heights, feather);
}

// Carries the lower lid's rise on to `tip`, and returns into the upper line at `join`.
Drawing Wing(Vec2 tip, Vec2 join, double hollow) {
  const Vec2 heel = BelowLowerLid(0.03, 0.008);
  const Vec2 sag = {0, hollow};
  Path outline = SmoothPath({heel, (heel + tip) * 0.5 + sag * 0.5, tip});
  const Path back = SmoothPath({tip, (tip + join) * 0.5 + sag, join});
  outline.insert(outline.end(), back.begin(), back.end());
  outline.push_back({join.x, 0});
  return Fill(outline, kLinerFeather);
}

// Lashes along a lid. Lists run from the outer corner to `until`.
struct LashSet {
  int count;
  double until;
  std::vector<double> lengths;
  double thickness;      // At the root.
  double curl;           // Degrees that the outermost lash turns on its way.
  int perCluster = 1;    // So many neighbours lean together into one point.
  double variety = 0.3;  // By this share the shortest lash falls behind.
};

// Where the tips point, and which way a lash curls.
struct Fan {
  Lid lid;
  std::vector<double> headings;  // From the outer corner to the inner one.
  std::vector<double> curls;
};

const Fan kUpperFan = {AboveUpperLid, {162, 132, 103, 78, 55}, {-1, -1, -0.55, 0.25, 0.6}};
const Fan kLowerFan = {BelowLowerLid, {205, 240, 260, 275, 290}, {1, 0.9, 0.5, 0, -0.3}};

Drawing Lashes(const Fan& fan, const LashSet& set) {
  // The engine's numbers are the same everywhere, which those of a distribution are not.
  std::minstd_rand random(set.count);
  const auto chance = [&] { return (random() % 2001) / 1000.0 - 1; };

  std::vector<Drawing> lashes;
  for (int i = 0; i < set.count; ++i) {
    const double place = (i + 0.5 + 0.3 * chance()) / set.count;
    const double share = place * set.until;
    const double fromMiddle = i % set.perCluster - (set.perCluster - 1) / 2.0;
    const double length = Interpolate(set.lengths, place) * (1 - set.variety * std::abs(chance()));

    const Vec2 root = fan.lid(share, -0.004);
    const Vec2 clusterRoot = fan.lid(share - fromMiddle * set.until / set.count, -0.004);
    const double heading = Interpolate(fan.headings, share) + 5 * chance();
    const double curl = Interpolate(fan.curls, share) * set.curl;
    Path path = Arc(root, length, heading - curl / 2, heading + curl / 2);
    for (size_t k = 0; k < path.size(); ++k) {
      path[k] = path[k] + (clusterRoot - root) * (1.0 * k / path.size());
    }
    const double width = set.thickness * (1 + 0.2 * chance());
    lashes.push_back(Stroke(path, {width, 0.85 * width, 0.55 * width, 0}, kLashFeather));
  }
  return Layered(lashes);
}

Drawing ShadeOfUpperLashes(double until) { return Smudge(AboveUpperLid, until, 0.32, 0.1); }

// With the dark base that the roots make together.
Drawing UpperLashes(const LashSet& set) {
  const double base = 1.3 * set.thickness;
  return Layered({Lashes(kUpperFan, set),
                  LidLine(AboveUpperLid, set.until, {0.7 * base, base, base, 0.7 * base, 0})});
}

Artwork Upper(const MaskLimits& limits, const LashSet& set) {
  return Lines(limits, UpperLashes(set), ShadeOfUpperLashes(set.until));
}

Artwork Lower(const MaskLimits& limits, const LashSet& set) {
  const double base = 0.7 * set.thickness;
  const Drawing roots = LidLine(BelowLowerLid, set.until, {base, base, 0.6 * base, 0}, 0.02);
  return Lines(limits, Layered({Lashes(kLowerFan, set), Faded(roots, 0.6)}),
               Smudge(BelowLowerLid, set.until, 0.22, 0.05));
}

}  // namespace

std::vector<Artwork> DrawEyeliners() {
  const auto upper = [](double until, std::vector<double> heights) {
    return LidLine(AboveUpperLid, until, heights);
  };
  const auto lower = [](double until, std::vector<double> heights, double opacity) {
    return Faded(LidLine(BelowLowerLid, until, heights, 0.018), opacity);
  };
  const auto shade = [](double opacity) {
    return Layered({Smudge(AboveUpperLid, 0.95, 0.24, opacity),
                    Smudge(BelowLowerLid, 0.9, 0.26, 0.6 * opacity)});
  };
  return {
      // A bold cat eye.
      Lines({10, 79, 409, 294},
            Layered({upper(1, {0.03, 0.07, 0.066, 0.054, 0.04, 0.024, 0.006}),
                     Wing({-0.2, -0.15}, AboveUpperLid(0.25, 0.068), 0.016),
                     lower(0.6, {0.026, 0.02, 0.012, 0}, 0.8)}),
            shade(0.05)),
      // A classic wing.
      Lines({27, 123, 409, 289},
            Layered({upper(1, {0.025, 0.048, 0.046, 0.04, 0.03, 0.02, 0.004}),
                     Wing({-0.15, -0.085}, AboveUpperLid(0.16, 0.047), 0.014)}),
            shade(0.04)),
      // Smudged kohl, all the way round.
      Lines({58, 125, 409, 289},
            Layered({LidLine(AboveUpperLid, 1, {0.03, 0.05, 0.04, 0.036, 0.03, 0.01}, 0.025),
                     lower(0.97, {0.03, 0.032, 0.027, 0.02, 0.008}, 0.85)}),
            Layered({shade(0.06), Smudge(AboveUpperLid, 0.9, 0.13, 0.5),
                     Smudge(BelowLowerLid, 0.85, 0.11, 0.45)})),
      // A tight line.
      Lines({57, 130, 348, 224, 253}, upper(0.84, {0.018, 0.028, 0.028, 0.025, 0.02, 0.004}),
            shade(0.03)),
      // A fine line with a flick.
      Lines({27, 128, 353, 225},
            Layered({upper(0.85, {0.02, 0.033, 0.031, 0.027, 0.02, 0.004}),
                     Wing({-0.15, -0.04}, AboveUpperLid(0.09, 0.03), 0.014)}),
            shade(0.03)),
      // Thickest over the iris, which rounds the eye.
      Lines({65, 121, 350, 232},
            Layered({upper(0.85, {0.015, 0.042, 0.056, 0.058, 0.052, 0.034, 0.004}),
                     lower(0.75, {0.016, 0.026, 0.026, 0.018, 0}, 0.8)}),
            shade(0.03)),
  };
}

std::vector<Artwork> DrawUpperLashes() {
  const LashSet spiky = {.count = 30,
                         .until = 0.8,
                         .lengths = {0.2, 0.23, 0.21, 0.15, 0.05},
                         .thickness = 0.012,
                         .curl = 45,
                         .perCluster = 3,
                         .variety = 0.15};
  return {
      // Long and even.
      Upper({4, 42, 313, 196}, {.count = 24,
                                .until = 0.72,
                                .lengths = {0.21, 0.23, 0.2, 0.16, 0.1},
                                .thickness = 0.014,
                                .curl = 55}),
      // In spikes, which also shade the skin below the eye.
      Lines({15, 36, 414, 285}, UpperLashes(spiky),
            Layered({ShadeOfUpperLashes(0.95), Smudge(BelowLowerLid, 0.9, 0.24, 0.03)})),
      // Dense.
      Upper({0, 33, 320, 196}, {.count = 44,
                                .until = 0.74,
                                .lengths = {0.24, 0.27, 0.24, 0.2, 0.11},
                                .thickness = 0.015,
                                .curl = 60,
                                .perCluster = 2,
                                .variety = 0.45}),
      // Swept outward.
      Upper({0, 41, 354, 207}, {.count = 32,
                                .until = 0.82,
                                .lengths = {0.28, 0.25, 0.16, 0.11, 0.06},
                                .thickness = 0.014,
                                .curl = 75}),
      // Short and full.
      Upper({0, 56, 335, 197}, {.count = 38,
                                .until = 0.78,
                                .lengths = {0.17, 0.17, 0.15, 0.13, 0.08},
                                .thickness = 0.013,
                                .curl = 50,
                                .variety = 0.4}),
      // Fine and natural.
      Upper({12, 61, 348, 194}, {.count = 21,
                                 .until = 0.8,
                                 .lengths = {0.15, 0.16, 0.14, 0.11, 0.06},
                                 .thickness = 0.01,
                                 .curl = 45}),
  };
}

std::vector<Artwork> DrawLowerLashes() {
  return {
      // Even.
      Lower({33, 190, 318, 260}, {.count = 19,
                                  .until = 0.72,
                                  .lengths = {0.12, 0.12, 0.1, 0.06},
                                  .thickness = 0.009,
                                  .curl = 30}),
      // A few short ones.
      Lower({49, 188, 276, 246}, {.count = 11,
                                  .until = 0.6,
                                  .lengths = {0.08, 0.085, 0.07, 0.05},
                                  .thickness = 0.008,
                                  .curl = 25}),
      // Short and close.
      Lower({42, 192, 272, 243}, {.count = 21,
                                  .until = 0.6,
                                  .lengths = {0.09, 0.08, 0.065, 0.04},
                                  .thickness = 0.008,
                                  .curl = 30}),
      // In spikes.
      Lower({56, 188, 279, 263}, {.count = 14,
                                  .until = 0.62,
                                  .lengths = {0.09, 0.13, 0.125, 0.09},
                                  .thickness = 0.009,
                                  .curl = 20,
                                  .perCluster = 2,
                                  .variety = 0.12}),
      // Long, on the outer half.
      Lower({51, 191, 257, 266}, {.count = 12,
                                  .until = 0.54,
                                  .lengths = {0.11, 0.14, 0.125, 0.07},
                                  .thickness = 0.009,
                                  .curl = 40}),
      // Long and full.
      Lower({16, 185, 326, 274}, {.count = 27,
                                  .until = 0.75,
                                  .lengths = {0.17, 0.16, 0.13, 0.07},
                                  .thickness = 0.01,
                                  .curl = 40,
                                  .perCluster = 3}),
  };
}

}  // namespace mirel::templates
