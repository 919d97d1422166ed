// Trains the detector's six face cascade pairs and its eye cascade, and writes them as C++
// source. From the top of the source tree, with seven threads, in about half an hour:
//
//   OMP_NUM_THREADS=7 train_cascades
//
// remakes src/detector/cascade/cascade_data.cpp; the file's first line names the command that
// made it.
//
// Positives are the labelled squares of the train split (portraits, everyday, crops and the wild
// photographs), turned, scaled and mirrored, point-sampled at the scan's scales, many of them
// with the soft focus, noise, strong JPEG, dim or uneven light, spectacles and covered edges of
// real photographs; negatives are mined again and again from the train backgrounds and the other
// parts of the train photographs at every scale, turn and mirror, among the windows that the
// cascade trained so far still accepts. The faces of every eighth photograph are not trained on:
// they set the thresholds, which a cascade fits too closely to the faces it was trained on. The
// final threshold lets through all but 17% of them (a mixed lot: small, soft, dim and
// compressed), which keeps false faces on the train backgrounds under 0.05 a picture
// (`evaluate_detector --held-out` measures both); the early thresholds reject at most 1% of those
// that pass it.
//
// With --cache FOLDER the boosted cascades are also kept there, and a later run with the same
// folder takes them from it and only sets the thresholds again, in about a second.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "detector/cascade/cascade.h"
#include "detector/cascade/classify_window.h"
#include "detector/cascade/integral_image.h"
#include "tools/detector/boost.h"
#include "tools/detector/cascade_cache.h"
#include "tools/detector/cascade_tables.h"
#include "tools/detector/negative_mining.h"
#include "tools/detector/samples.h"
#include "tools/detector/training_material.h"
#include "tools/detector/tuning.h"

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
    // Spread over the whole list, not taken from its head: 480 samples give a stride of 10 and the
    // windows 0, 10, up to 470; below 96 samples the stride is 1.
    const Sample& sample = samples[i * std::max<size_t>(1, samples.size() / 48)];
    support::Picture picture(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Skips the patch's corner row and column and rounds down: for size 22, x = 65 reads 65 *
        // 22 / 66 = 21, the window's last column, which is column 22 of the patch.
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
    const detector::IntegralImage sum{side, side, sums.data()};
    const detector::IntegralImage sq{side, side, squares.data()};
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
    // This first call measures the contrast and also gives the angle read below. A window turned
    // away for its contrast is counted nowhere, so the percentages are shares of the windows that
    // pass this test.
    if (detector::ClassifyWindow(state, 1, 1, detector::kMeasureContrast) ==
        detector::kWindowContrast)
      continue;
    ++total;
    turnedMinus += state.angle == -30;
    turnedPlus += state.angle == 30;
    // The same state serves both side views. The view is set before each call, and its sign
    // afterwards tells the side that the pre-test chose: below 0 counts as -45, above 0 as +90.
    // The angle goes back to 0 so that the turn found above does not carry over.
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

// Runs in a fixed order, as each stage feeds the next: cascades come from the cache or are boosted
// from the gathered windows, the face cascades then get one score mapping together, and the tables
// are written last. --sheets ends the run after the gathering, and --only with a pair's name after
// that pair. Returns 1 when the photographs are missing or --only names nothing known, and CLI11's
// own code after --help or a bad argument.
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
  app.add_option("--degrade", options.degrade,
                 "Share of the positives with the blur, noise, JPEG, light and spectacles of real "
                 "photographs");
  app.add_option("--shift", options.shift,
                 "How far a positive window may lie from the face's centre, in face sides");
  app.add_option("--size-jitter", options.sizeJitter,
                 "How much larger or smaller than the face a positive window may be, as a factor");
  app.add_option("--wild-copies", options.wildCopies,
                 "Positive windows of each face of the wild photographs for each cascade");
  app.add_option("--hold-out-every", options.holdOutEvery,
                 "Train the face cascades without every this-many-th photograph, whose faces set "
                 "the thresholds (0: train on all)");
  app.add_option("--early-miss", options.earlyMiss,
                 "Share of the held-out positives that the early thresholds may reject");
  app.add_option("--held-out-miss", options.heldOutMiss,
                 "Share of the held-out positives that a face cascade may reject in all");
  app.add_option("--cache", options.cache,
                 "Keep the boosted cascades in this folder, and take those that it holds from "
                 "there instead of boosting them again");
  app.add_option("--false-face-budget", options.falseFaceBudget,
                 "False faces a train background that the score mapping may cost, through the "
                 "whole detection (0: map the scores from the held-out positives alone)");
  app.add_option("--side-miss", options.sideMiss,
                 "Share of the held-out positives that the half-profile and profile cascades may "
                 "reject in all (0: as --held-out-miss)");
  app.add_option(
      "--small-miss", options.smallMiss,
      "Where the search starts: the held-out positives that the 14-pixel cascade rejects");
  app.add_option("--small-scale", options.smallScale,
                 "Where the search starts: the factor on the 14-pixel cascade's score scale");
  app.add_option("--large-scale", options.largeScale,
                 "Where the search starts: the factor on the 22-pixel cascades' score scales");
  app.add_option("--box-fit-loss", options.boxFitLoss,
                 "How much less often than with the plain mapping the boxes may fit the faces");
  app.add_option(
      "--upside-down", options.upsideDown,
      "Share of the 22-pixel frontal cascade's mining visits that go to the faces of the train "
      "photographs turned upside down (0: none)");
  app.add_flag("--neighbours", options.neighbours,
               "Mine the accepted neighbours of each accepted negative too, as the scan's "
               "confirmation adds them up");
  app.add_flag("--quick", options.quick, "Fewer windows and features: a first model");
  CLI11_PARSE(app, argc, argv);
  // Line buffering shows each progress line at once even when the output goes to a file; the C
  // standard wants it set before anything is written to the stream.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Asked before the cache is looked at, so a run that takes every cascade from the cache needs
  // the photographs too.
  if (!support::HaveFaces()) {
    std::fprintf(stderr, "the labelled photographs are missing\n");
    return 1;
  }

  // The file is named by the cascade alone, so a folder holds one set. Options that shape the
  // boosting, such as --copies or --candidates, change nothing in a cascade taken from there; new
  // values need another folder.
  const auto cached = [&](const char* name) { return options.cache + "/" + name + ".cascade"; };
  // One slot for each pair in the order of kPairs and a last one for the eye cascade, which is why
  // the loop below runs to p <= std::size(kPairs) and the eye is read through back().
  std::vector<std::optional<RealCascade>> fromCache(std::size(kPairs) + 1);
  bool allCached = !options.cache.empty();
  for (size_t p = 0; p <= std::size(kPairs) && !options.cache.empty(); ++p) {
    fromCache[p] = LoadCascade(cached(p < std::size(kPairs) ? kPairs[p].name : "Eye"));
    allCached &= fromCache[p].has_value();
  }
  std::printf("Gathering windows\n");
  // With the whole set cached nothing is gathered. The default Material must still hold an empty
  // list for each pair, as the loop below reads positives[p] in either case.
  Material material = allCached ? Material{} : Gather(options);
  for (size_t p = 0; p < std::size(kPairs); ++p)
    std::printf("  %s: %zu positives\n", kPairs[p].name, material.positives[p].size());
  if (material.eyePositives.size() > options.eyePositives) {
    Random random(options.seed, 99);
    std::vector<Sample>& eyes = material.eyePositives;
    // A partial shuffle: place i takes a window drawn from the places from i on, so the kept ones
    // are distinct and drawn from all the photographs. Cutting the list without it would keep only
    // the first files, as Gather joins the windows in file order. Keeping 2 of 5 draws from places
    // 0 to 4, then from 1 to 4.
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
  if (!allCached) {
    ReportPretests(material.positives[detector::kFrontalPair], "upright frontal");
    ReportPretests(material.positives[detector::kTilt30Pair], "frontal at -30 degrees");
    ReportPretests(material.positives[detector::kHalfProfilePair], "half-profile");
    ReportPretests(material.positives[detector::kProfilePair], "profile");
  }

  std::vector<IntegerCascade> pairs;
  std::vector<RealCascade> boosted;
  for (size_t p = 0; p < std::size(kPairs); ++p) {
    const PairSpec& pair = kPairs[p];
    // The seeds below are made from p, not from the number of cascades trained so far, so a pair
    // trained alone with --only has the same seeds as in a full run.
    if (!options.only.empty() && options.only != pair.name) continue;
    std::printf("Training %s\n", pair.name);
    BoostPlan boost;
    boost.baseWindow = pair.base;
    boost.seed = options.seed + static_cast<uint32_t>(p);
    boost.rectCandidates = options.quick ? options.candidates / 3 : options.candidates;
    boost.censusCandidates = options.quick ? 1200 : options.candidates * 6 / 5;
    boost.holdOutEvery = options.holdOutEvery;
    // Filled by position: a field put into Mining ahead of the last one named here would shift the
    // values, here and in eyeMining. The struct lives outside the miner so that its round counter
    // lasts from one call to the next.
    Mining mining{&material.negatives,
                  {},
                  pair.base,
                  false,
                  options.seed + 100 * static_cast<uint32_t>(p),
                  options.dim,
                  options.neighbours};
    // The 22-pixel frontal cascade, turned by the scan to 180 degrees, must not read the upper
    // part of an upright face as a face upside down.
    if (p == detector::kFrontalPair && options.upsideDown > 0) {
      mining.also = &material.upsideDown;
      mining.alsoShare = options.upsideDown;
    }
    const auto miner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
      // Counted up before the call: the first mining of a cascade is round 1, and with the seed
      // unchanged the round is the one field of mining that differs between calls.
      ++mining.round;
      return Mine(mining, cascade, count, wanted);
    };
    const RealCascade cascade =
        fromCache[p] ? *fromCache[p]
                     : Boost(boost, material.positives[p], material.positives[p].size(), miner);
    // Kept as soon as it is boosted, so a run broken off later loses only the cascade it was
    // working on. The real-valued form is stored, which lets the thresholds be set again without
    // boosting.
    if (!options.cache.empty() && !fromCache[p]) SaveCascade(cascade, cached(pair.name));
    if (!options.only.empty()) {
      // A pair on its own is quantised at once from its PairSpec and the miss options, since the
      // search for a score mapping works on the whole set of cascades.
      pairs.push_back(Quantise(
          cascade, pair.name, pair.id, detector::kFaceRectClassifiers,
          {400, pair.medianScore, boost.finalMiss, 0, 0, options.heldOutMiss, options.earlyMiss}));
    }
    boosted.push_back(cascade);
  }
  if (!options.only.empty() && options.only != "Eye") {
    // A name that matches no pair has skipped every turn of the loop, so there is nothing to
    // write. A matching one is the single entry, and the run ends here without training the eye
    // cascade.
    if (pairs.empty()) return 1;
    WritePairTables(options.output, "train_cascades --only " + options.only, pairs[0]);
    return 0;
  }
  if (options.only.empty()) {
    // The plain mapping, with one miss share for both window sizes and factors of 1, is the
    // yardstick for --box-fit-loss. The mapping below is where the search starts, and it is used
    // unchanged when the false face budget is 0.
    const ScoreMapping reference{options.heldOutMiss, options.heldOutMiss, 1, 1, options.earlyMiss};
    ScoreMapping mapping{options.smallMiss,  options.heldOutMiss, options.smallScale,
                         options.largeScale, options.earlyMiss,   options.sideMiss};
    if (options.falseFaceBudget > 0) {
      std::printf("Choosing the score mapping through the whole detection\n");
      const TuningSet set = LoadTuningSet(options.holdOutEvery, options.seed);
      // kFaceCascades are the cascades compiled into this program, not those just boosted: their
      // figures are a baseline to compare the new ones with.
      const TuningScore builtIn = Measure(set, detector::kFaceCascades);
      std::printf(
          "  built-in cascades: found %.1f%%, drawn small %.1f%%, %.3f false faces a background\n",
          100 * builtIn.found, 100 * builtIn.smallFound, builtIn.falseFaces);
      mapping = SearchScoreMapping(boosted, set, reference, mapping, options.falseFaceBudget,
                                   options.boxFitLoss);
    }
    pairs = QuantisePairs(boosted, mapping);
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
  // holdOutEvery stays at BoostPlan's default: Gather gives a group to the face windows alone and
  // leaves the eye windows in group 0, so they cannot be split by photograph.
  boost.seed = options.seed + 50;
  // The eye patches are all drawn at one width, whatever the picture, so the scales are a fixed
  // list instead of a scan plan. The dim share is 0, and the seed lies 5000 on, clear of the
  // pairs' mining seeds, which go up in hundreds.
  Mining eyeMining{&material.eyeNegatives,   {std::begin(kEyeScales), std::end(kEyeScales)},
                   detector::kEyeBaseWindow, true,
                   options.seed + 5000,      0};
  const auto eyeMiner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
    ++eyeMining.round;
    return Mine(eyeMining, cascade, count, wanted);
  };
  const RealCascade eyeCascade = fromCache.back() ? *fromCache.back()
                                                  : Boost(boost, material.eyePositives,
                                                          material.eyePositives.size(), eyeMiner);
  if (!options.cache.empty() && !fromCache.back()) SaveCascade(eyeCascade, cached("Eye"));
  // Where the --only call above passes two zeros, the eye's final threshold and score scale are
  // given, as constants of the detector that this cascade has to fit.
  const IntegerCascade eye =
      Quantise(eyeCascade, "Eye", 0, detector::kEyeRectClassifiers,
               {400, 40, boost.finalMiss, detector::kEyeFinalThreshold, detector::kEyeScoreScale});

  // The command names what differs from the defaults.
  const Options defaults;
  std::string command = "train_cascades --output " + options.output;
  // Adds an option only when its value differs from the default; the order of the calls below is
  // the order in the written command. A new option that changes the tables needs its call here, or
  // the command would no longer remake them.
  const auto flag = [&](const char* name, auto value, auto fallback) {
    if (value == fallback) return;
    // std::to_string would print 0.25 as 0.250000, so floating-point values go through Decimal.
    if constexpr (std::is_floating_point_v<decltype(value)>) {
      command += std::string(" ") + name + " " + Decimal(value);
    } else {
      command += std::string(" ") + name + " " + std::to_string(value);
    }
  };
  flag("--seed", options.seed, defaults.seed);
  flag("--copies", options.copies, defaults.copies);
  flag("--candidates", options.candidates, defaults.candidates);
  flag("--eye-positives", options.eyePositives, defaults.eyePositives);
  flag("--negative-photos", options.negativePhotos, defaults.negativePhotos);
  flag("--dim", options.dim, defaults.dim);
  flag("--blur", options.blur, defaults.blur);
  flag("--degrade", options.degrade, defaults.degrade);
  flag("--shift", options.shift, defaults.shift);
  flag("--size-jitter", options.sizeJitter, defaults.sizeJitter);
  flag("--wild-copies", options.wildCopies, defaults.wildCopies);
  flag("--hold-out-every", options.holdOutEvery, defaults.holdOutEvery);
  flag("--early-miss", options.earlyMiss, defaults.earlyMiss);
  flag("--held-out-miss", options.heldOutMiss, defaults.heldOutMiss);
  flag("--false-face-budget", options.falseFaceBudget, defaults.falseFaceBudget);
  flag("--small-miss", options.smallMiss, defaults.smallMiss);
  flag("--side-miss", options.sideMiss, defaults.sideMiss);
  flag("--small-scale", options.smallScale, defaults.smallScale);
  flag("--large-scale", options.largeScale, defaults.largeScale);
  flag("--box-fit-loss", options.boxFitLoss, defaults.boxFitLoss);
  flag("--upside-down", options.upsideDown, defaults.upsideDown);
  if (options.neighbours) command += " --neighbours";
  if (options.quick) command += " --quick";
  // After --only Eye the list of pairs is empty, and the command names just that choice.
  WriteCascadeTables(options.output, options.only.empty() ? command : "train_cascades --only Eye",
                     pairs, eye);
  std::printf("Wrote %s\n", options.output.c_str());
  return 0;
}

}  // namespace mirel::tools

int main(int argc, char** argv) { return mirel::tools::Main(argc, argv); }
