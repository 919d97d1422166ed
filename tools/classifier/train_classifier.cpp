// Trains the age and gender model and writes it as C++ source. See README.md beside it.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "classifier/decision.h"
#include "classifier/model.h"
#include "support/progress.h"
#include "support/table_writer.h"
#include "tools/classifier/losses.h"

namespace mirel::tools {
namespace {

using classifier::ClassifierModel;
using classifier::kScoreCount;
using support::LabelledFace;

struct Options {
  std::string output;
  int copies = 16;
  uint32_t seed = 1;
  bool holdOut = false;
  BoostOptions boost;
};

struct FaceSets {
  std::vector<LabelledFace> training;
  std::vector<LabelledFace> heldOut;
};

// Faces without a gender or a yaw are left out, but those without an age stay in.
FaceSets ChooseFaces(bool holdOut) {
  constexpr double kMostYaw = 38;  // A little beyond frontal, since such faces are classified too.
  constexpr size_t kHoldOutOneIn = 5;
  FaceSets sets;
  for (const LabelledFace& face : FacesIn("", support::Split::kTrain)) {
    if (face.gender == 0 || !face.yaw || std::abs(*face.yaw) > kMostYaw) continue;
    // The hash is of the person, so all faces of one person fall on the same side and the held-out
    // score never rests on somebody trained on. About one person in five is held out, not exactly
    // a fifth of the faces.
    if (!holdOut || std::hash<std::string>()(face.person) % kHoldOutOneIn != 0) {
      sets.training.push_back(face);
    } else if (face.pose() == support::Pose::kFrontal) {
      // Other poses of a held-out person are dropped: neither trained on nor scored.
      sets.heldOut.push_back(face);
    }
  }
  return sets;
}

void RunRounds(std::span<const Sample> samples, int rounds, std::vector<Booster>& boosters,
               Logits& logits) {
  support::Progress progress;
  for (int round = 0; round < rounds; ++round) {
    progress.Report("round %d of %d", round + 1, rounds);
    for (int k = 0; k < kScoreCount; ++k) {
      // The derivatives are taken from the logits of all scores, and those change within a round:
      // score 1 already sees what score 0 has just learned. Swapping the two loops would change
      // the model.
      boosters[k].RunRound(round, LossDerivatives(classifier::Score(k), samples, logits));
      logits[k] = boosters[k].Logits();
    }
  }
}

ClassifierModel Train(std::span<const Sample> samples, const Options& options) {
  std::vector<PackedGradients> gradients(samples.size());
#pragma omp parallel for
  for (size_t i = 0; i < samples.size(); ++i) gradients[i] = PackedGradients(samples[i].patch);

  std::vector<Booster> boosters;
  Logits logits;
  for (int k = 0; k < kScoreCount; ++k) {
    boosters.emplace_back(classifier::Score(k), gradients, options.boost, options.seed);
    // All logits get their size before the first round, since LossDerivatives is handed every
    // score's logits before most boosters have supplied any.
    logits[k].resize(samples.size());
  }
  RunRounds(samples, options.boost.rounds, boosters, logits);

  ClassifierModel model;
  auto next = model.begin();
  // The model holds one list for each score on the patch, then one for each score on the
  // reduction. WriteModel walks the features in this order too, so both must change together.
  for (const bool reduced : {false, true}) {
    for (const Booster& booster : boosters)
      next = std::ranges::copy(booster.List(reduced), next).out;
  }
  // The lists follow each other without gaps, so a single short one would shift all later features
  // into the wrong list.
  if (next != model.end()) throw std::runtime_error("too few rounds to fill the lists");
  return model;
}

// Scores go through ScorePatch and RecordScores on the finished model, not through the boosters'
// logits, so the figures describe the model that gets written.
void Report(const char* title, std::span<const Sample> samples, const ClassifierModel& model) {
  Scoreboard scoreboard;
  for (const Sample& sample : samples) {
    classifier::ClassifierResult result{};
    RecordScores(ScorePatch(sample.patch, model), false, result);
    scoreboard.Add(sample.labels, result.ageClass, result.genderClass);
  }
  std::printf("%s\n", title);
  scoreboard.Print();
}

void WriteModel(const ClassifierModel& model, const std::string& path) {
  support::TableWriter out(path, "train_classifier --output src/classifier/model_data.cpp");
  out << "#include \"classifier/model.h\"\n\nnamespace mirel::classifier {\n\n"
      << "// start, width, height, bin, reserved, threshold, bonus, weight\n"
      << "const ClassifierModel kClassifierModel = {{\n";
  auto feature = model.begin();
  // The number runs on from the patch lists to the reduced ones.
  int list = 0;
  for (const auto& lengths : {classifier::kPatchListLengths, classifier::kReducedListLengths}) {
    for (const int length : lengths) {
      out << "    // List " << list++ << "\n";
      for (int i = 0; i < length; ++i, ++feature) {
        // The plus signs turn byte-sized fields into ints, which print as numbers rather than as
        // characters.
        out << "    {" << feature->start << ", " << +feature->width << ", " << +feature->height
            << ", " << +feature->bin << ", 0, " << feature->threshold << ", " << feature->bonus
            << ", " << feature->weight << "},\n";
      }
    }
  }
  out << "}};\n\n}  // namespace mirel::classifier\n";
}

void Run(const Options& options) {
  const FaceSets faces = ChooseFaces(options.holdOut);
  std::fprintf(stderr, "cutting patches of %zu faces\n", faces.training.size());
  const ClassifierModel model = Train(
      MakeSamples(faces.training, options.copies, Variation::kEverything, options.seed), options);

  // Another seed gives placements other than those trained on: seed 1 trains, seed 2 tests.
  const uint32_t freshSeed = options.seed + 1;
  Report("training faces, placed anew",
         MakeSamples(faces.training, 1, Variation::kPlacement, freshSeed), model);
  if (options.holdOut) {
    Report("held-out faces", MakeSamples(faces.heldOut, 8, Variation::kPlacement, freshSeed),
           model);
  }
  // Without a path the run only reports. With --hold-out, the model written has not learned from
  // the people kept aside.
  if (!options.output.empty()) WriteModel(model, options.output);
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Trains the age and gender classifier on the train split.");
  // This has to precede the options, which take their defaults from the initial values in Options
  // as they are added.
  app.option_defaults()->always_capture_default();
  app.add_option("--output", options.output, "The source file to write");
  app.add_flag("--hold-out", options.holdOut, "Keep a fifth of the people aside and score on them");
  app.add_option("--copies", options.copies, "Patches of each face")->check(CLI::PositiveNumber);
  app.add_option("--rounds", options.boost.rounds,
                 "Boosting rounds; the feature lists are full after half of them")
      ->check(CLI::PositiveNumber);
  app.add_option("--weight-ridge", options.boost.weightRidge,
                 "Ridge on each feature's weight, as a share of its own curvature")
      ->check(CLI::PositiveNumber);
  app.add_option("--bonus-ridge", options.boost.bonusRidge,
                 "Ridge on each feature's bonus, as a share of its own curvature")
      ->check(CLI::PositiveNumber);
  app.add_option("--seed", options.seed, "Of the patches' variations and the features drawn");
  CLI11_PARSE(app, argc, argv);
  // Parsing has already returned by itself on bad arguments or a call for help; this catches
  // failures of the run, such as lists that were not filled.
  try {
    mirel::tools::Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
