// Trains the detector's six face cascade pairs and its eye cascade, and writes them as C++
// source. From the top of the source tree, with seven threads, in about half an hour:
//
//   OMP_NUM_THREADS=7 train_cascades
//
// remakes src/detector/cascade/cascade_data.cpp; the file's first line names the command that
// made it.
//
// Positives are the labelled squares of the train split (portraits, everyday, crops), turned,
// scaled and mirrored, point-sampled at the scan's scales; negatives are mined again and again
// from the train backgrounds at every scale, turn and mirror and from the other parts of the
// train photographs, among the windows that the cascade trained so far still accepts.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "detector/cascade/cascade.h"
#include "detector/cascade/classify_window.h"
#include "detector/cascade/integral_image.h"
#include "tools/detector/boost.h"
#include "tools/detector/cascade_tables.h"
#include "tools/detector/negative_mining.h"
#include "tools/detector/samples.h"
#include "tools/detector/training_material.h"

namespace mirel::tools {
namespace {

using support::Random;

// "0.25", "0" and the like.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The first positives of a cascade, each window scaled to 66 pixels, as a contact sheet.
void DrawSheet(const std::vector<Sample>& samples, const std::string& path) {
  constexpr int kSide = 66;
  std::vector<support::Picture> pictures;
  for (size_t i = 0; i < std::min<size_t>(samples.size(), 48); ++i) {
    const Sample& sample = samples[i * std::max<size_t>(1, samples.size() / 48)];
    support::Picture picture(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint8_t v = sample.patch[(1 + y * sample.size / kSide) * (sample.size + 1) + 1 +
                                       x * sample.size / kSide];
        picture.at(x, y) = {v, v, v, 255};
      }
    pictures.push_back(std::move(picture));
  }
  support::SavePicture(support::ContactSheet(pictures, 8), path);
}

// How the pre-tests of window classification route the positives of the upright cascades.
void ReportPretests(const std::vector<Sample>& samples, const char* name) {
  int turnedMinus = 0, turnedPlus = 0, halfMinus = 0, profilePlus = 0, total = 0;
  for (const Sample& sample : samples) {
    if (sample.size <= 30) continue;
    std::vector<uint32_t> sums((sample.size + 1) * (sample.size + 1)), squares(sums.size());
    const auto side = static_cast<uint32_t>(sample.size + 1);
    detector::BuildPatchIntegralImages(side, sample.patch.data(), side, sums.data(), squares.data(),
                                       1, nullptr, {0, 0, int(side), int(side)});
    const detector::IntegralImage sum{side, side, sums.data(), nullptr};
    const detector::IntegralImage sq{side, side, squares.data(), nullptr};
    detector::WindowState state;
    state.sum = &sum;
    state.squares = &sq;
    state.scanRegion = {0, 0, int(side), int(side)};
    const auto shifts = detector::WindowNormaliserShifts(sample.size, 1);
    state.firstShift = shifts.first;
    state.secondShift = shifts.second;
    state.scale = sample.scale;
    state.scaleNormaliser = detector::ScaleNormaliser(sample.scale);
    state.pretest = 1;
    if (detector::ClassifyWindow(state, 1, 1, detector::kMeasureContrast) ==
        detector::kWindowContrast)
      continue;
    ++total;
    turnedMinus += state.angle == -30;
    turnedPlus += state.angle == 30;
    state.angle = 0;
    state.view = detector::kHalfProfileView;
    detector::ClassifyWindow(state, 1, 1, 0);
    halfMinus += state.view < 0;
    state.view = detector::kProfileView;
    detector::ClassifyWindow(state, 1, 1, 0);
    profilePlus += state.view > 0;
  }
  std::printf(
      "  pre-tests on %d %s windows: turned to -30 %.1f%%, to +30 %.1f%%; half profile -45 %.1f%%; "
      "profile +90 %.1f%%\n",
      total, name, 100.0 * turnedMinus / std::max(total, 1),
      100.0 * turnedPlus / std::max(total, 1), 100.0 * halfMinus / std::max(total, 1),
      100.0 * profilePlus / std::max(total, 1));
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{
      "Trains the detector's cascades and writes them as C++ source. From the top of the source "
      "tree, `train_cascades` remakes "
      "src/detector/cascade/cascade_data.cpp."};
  Options options;
  app.add_option("--output", options.output, "The source file to write");
  app.add_option("--seed", options.seed, "Seed of the sampling and of the feature draws");
  app.add_option("--copies", options.copies, "Positive windows of each face for each cascade");
  app.add_option("--candidates", options.candidates, "Rectangle features tried in each round");
  app.add_option("--negative-photos", options.negativePhotos,
                 "Train photographs to mine besides the backgrounds");
  app.add_option("--eye-positives", options.eyePositives,
                 "Eye windows to train on, drawn from all");
  app.add_option("--sheets", options.sheets,
                 "Draw some positive windows of each cascade here, and stop");
  app.add_option("--dim", options.dim, "Share of the windows taken from dim frames");
  app.add_option("--blur", options.blur,
                 "Share of the positives from small pictures that were enlarged");
  app.add_option("--only", options.only,
                 "Train this pair (such as Profile) or Eye alone, and write its part");
  app.add_flag("--quick", options.quick, "Fewer windows and features: a first model");
  CLI11_PARSE(app, argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!support::HaveFaces()) {
    std::fprintf(stderr, "the labelled photographs are missing\n");
    return 1;
  }
  const ScalePlan& plan = FramePlan();
  if (plan.large.size() != 26 || plan.large.front() != 9821 || plan.small.size() != 4 ||
      plan.small.front() != 1317) {
    std::fprintf(stderr, "the scan plan differs from the detector's\n");
    return 1;
  }

  std::printf("Gathering windows\n");
  Material material = Gather(options);
  for (size_t p = 0; p < std::size(kPairs); ++p)
    std::printf("  %s: %zu positives\n", kPairs[p].name, material.positives[p].size());
  if (material.eyePositives.size() > options.eyePositives) {
    Random random(options.seed, 99);
    std::vector<Sample>& eyes = material.eyePositives;
    for (size_t i = 0; i < options.eyePositives; ++i)
      std::swap(eyes[i], eyes[i + random.Below(eyes.size() - i)]);
    eyes.resize(options.eyePositives);
  }
  std::printf("  eyes: %zu positives\n", material.eyePositives.size());
  if (!options.sheets.empty()) {
    for (size_t p = 0; p < std::size(kPairs); ++p)
      DrawSheet(material.positives[p], options.sheets + "/" + kPairs[p].name + ".png");
    DrawSheet(material.eyePositives, options.sheets + "/Eye.png");
    return 0;
  }
  ReportPretests(material.positives[detector::kFrontalPair], "upright frontal");
  ReportPretests(material.positives[detector::kTilt30Pair], "frontal at -30 degrees");
  ReportPretests(material.positives[detector::kHalfProfilePair], "half-profile");
  ReportPretests(material.positives[detector::kProfilePair], "profile");

  std::vector<IntegerCascade> pairs;
  for (size_t p = 0; p < std::size(kPairs); ++p) {
    const PairSpec& pair = kPairs[p];
    if (!options.only.empty() && options.only != pair.name) continue;
    std::printf("Training %s\n", pair.name);
    BoostPlan boost;
    boost.baseWindow = pair.base;
    boost.seed = options.seed + static_cast<uint32_t>(p);
    boost.rectCandidates = options.quick ? options.candidates / 3 : options.candidates;
    boost.censusCandidates = options.quick ? 1200 : options.candidates * 6 / 5;
    Mining mining{
        &material.negatives, {}, pair.base, false, options.seed + 100 * static_cast<uint32_t>(p),
        options.dim};
    const auto miner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
      ++mining.round;
      return Mine(mining, cascade, count, wanted);
    };
    const RealCascade cascade =
        Boost(boost, material.positives[p], material.positives[p].size(), miner);
    pairs.push_back(Quantise(cascade, pair.name, pair.id, detector::kFaceRectClassifiers,
                             {400, pair.medianScore, boost.finalMiss, 0, 0}));
  }
  if (!options.only.empty() && options.only != "Eye") {
    if (pairs.empty()) return 1;
    WritePairTables(options.output, "train_cascades --only " + options.only, pairs[0]);
    return 0;
  }

  std::printf("Training the eye cascade\n");
  BoostPlan boost;
  boost.baseWindow = detector::kEyeBaseWindow;
  boost.rectKinds = {10, 12, 14, 16};
  boost.rectCount = detector::kEyeRectClassifiers;
  boost.censusCount = detector::kEyeCensusClassifiers;
  boost.rectCandidates = options.quick ? 1000 : options.candidates;
  boost.censusCandidates = 1296;
  boost.miningRounds = {2, 4, 8, 12, 18, 26, 34};
  boost.finalMiss = 0.05;
  boost.seed = options.seed + 50;
  Mining eyeMining{&material.eyeNegatives,   {std::begin(kEyeScales), std::end(kEyeScales)},
                   detector::kEyeBaseWindow, true,
                   options.seed + 5000,      0};
  const auto eyeMiner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
    ++eyeMining.round;
    return Mine(eyeMining, cascade, count, wanted);
  };
  const RealCascade eyeCascade =
      Boost(boost, material.eyePositives, material.eyePositives.size(), eyeMiner);
  const IntegerCascade eye =
      Quantise(eyeCascade, "Eye", 0, detector::kEyeRectClassifiers,
               {400, 40, boost.finalMiss, detector::kEyeFinalThreshold, detector::kEyeScoreScale});

  // The command names what differs from the defaults.
  const Options defaults;
  std::string command = "train_cascades --output " + options.output;
  if (options.seed != defaults.seed) command += " --seed " + std::to_string(options.seed);
  if (options.copies != defaults.copies) command += " --copies " + std::to_string(options.copies);
  if (options.candidates != defaults.candidates)
    command += " --candidates " + std::to_string(options.candidates);
  if (options.eyePositives != defaults.eyePositives)
    command += " --eye-positives " + std::to_string(options.eyePositives);
  if (options.negativePhotos != defaults.negativePhotos)
    command += " --negative-photos " + std::to_string(options.negativePhotos);
  if (options.dim != defaults.dim) command += " --dim " + Decimal(options.dim);
  if (options.blur != defaults.blur) command += " --blur " + Decimal(options.blur);
  if (options.quick) command += " --quick";
  WriteCascadeTables(options.output, options.only.empty() ? command : "train_cascades --only Eye",
                     pairs, eye);
  std::printf("Wrote %s\n", options.output.c_str());
  return 0;
}

}  // namespace mirel::tools

int main(int argc, char** argv) { return mirel::tools::Main(argc, argv); }
